#pragma once

// Keeps a virtual adapter's pages in a file while it serves, so that the
// user's pages survive the program. Saving all ten pages after every block
// would rewrite 1.3 MB per block stored; the saver instead saves soon after
// blocks were stored, at most once per interval, and a last time when it
// stops. Each save replaces the file whole (VirtualAdapter::SavePages).

#include "virtual/VirtualAdapter.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class PagesSaver {
public:
    // `log` hears of failed saves; it is called from the saver's thread.
    PagesSaver(std::shared_ptr<VirtualAdapter> adapter, std::filesystem::path file, std::chrono::milliseconds interval,
               std::function<void(const std::string&)> log);
    // Stops, if Stop() was not called.
    ~PagesSaver();
    PagesSaver(const PagesSaver&) = delete;
    PagesSaver& operator=(const PagesSaver&) = delete;

    // A block was stored: the pages need saving. Safe from any thread.
    void Changed();
    // Ends the saver's thread and saves the pages a last time. True when
    // that save worked. Later calls do nothing and return true.
    bool Stop();

private:
    void Run();

    const std::shared_ptr<VirtualAdapter> adapter_;
    const std::filesystem::path file_;
    const std::chrono::milliseconds interval_;
    const std::function<void(const std::string&)> log_;

    std::mutex mutex_;  // guards changed_ and stopping_
    std::condition_variable wake_;
    bool changed_ = false;
    bool stopping_ = false;
    std::thread thread_;  // last: it starts once the rest exists
};
