#pragma once

// Fixtures of the bus tests: a throw-away folder, virtual adapters published
// with plain POSIX calls the way a server publishes them, and a stand-in for
// the window's thread that queues posted calls until the test runs them.

#include "link/HidBus.h"
#include "platform/posix/FileDescriptor.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with all it
// holds when the fixture goes.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A listening SOCK_SEQPACKET socket published as a virtual adapter: bound
// under a dot name, listening, then renamed into place, so that it appears
// in one step.
class TestAdapterSocket {
public:
    TestAdapterSocket(const std::filesystem::path& directory, const std::string& fileName);

    const std::filesystem::path& Path() const { return path_; }

    // The next connection, or an invalid descriptor after `limit`.
    FileDescriptor Accept(std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
    // Takes the socket file away and stops listening.
    void Unplug();

private:
    std::filesystem::path path_;
    FileDescriptor listener_;
};

// One 64-byte message on a connection, as the server side sees it.
std::vector<std::uint8_t> ReceiveMessage(int connection, std::chrono::milliseconds limit = std::chrono::seconds(5));
bool SendMessage(int connection, const std::vector<std::uint8_t>& message);
// True once the client side of `connection` has gone, within `limit`.
bool HungUp(int connection, std::chrono::milliseconds limit = std::chrono::seconds(5));

// The window's thread, played by the test's own thread: posted calls wait in
// a queue until the test runs them.
class PostQueue {
public:
    WindowThreadPost Poster();

    // Runs queued calls, waiting for more, until `done` holds or `limit`
    // has passed. Returns whether `done` holds.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Waits, running nothing, until a call is queued. False after `limit`.
    bool WaitForPending(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Runs the calls queued now.
    void RunPending();
    std::size_t Pending() const;

private:
    std::optional<std::function<void()>> Take(std::chrono::steady_clock::time_point until);

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> calls_;
};
