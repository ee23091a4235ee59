#pragma once

// A thread that waits for one file descriptor to become readable and hands
// each readiness to a callback, until it is destroyed. The watchers of the
// buses (inotify, udev) run on it.

#include "platform/posix/FileDescriptor.h"

#include <functional>
#include <memory>
#include <thread>

class FdWatchThread {
public:
    // Starts watching `fd`, which the caller keeps open for the life of the
    // watch. `onReadable` runs on the watch thread and must read everything
    // that is ready (the descriptor is expected to be non-blocking).
    // Null when the thread's wake-up descriptor cannot be made.
    static std::unique_ptr<FdWatchThread> Start(int fd, std::function<void()> onReadable);

    FdWatchThread(const FdWatchThread&) = delete;
    FdWatchThread& operator=(const FdWatchThread&) = delete;
    // Wakes the thread and joins it: `onReadable` is not running and never
    // runs again once the destructor returns.
    ~FdWatchThread();

private:
    FdWatchThread(int fd, FileDescriptor stop, std::function<void()> onReadable);
    void Run() const;

    int fd_;
    FileDescriptor stop_;
    std::function<void()> onReadable_;
    std::thread thread_;
};
