/*
 * Implements the bus test fixtures with raw POSIX calls: a mkdtemp folder removed on destruction,
 * a listening adapter socket the test accepts from and can unplug, and message helpers that poll
 * with a time limit before each receive. PostQueue is a mutex-guarded queue standing in for the
 * window's thread: a poster may push calls from any thread, but they run only when the test thread
 * calls RunUntil or RunPending. That way a test decides exactly when event callbacks happen.
 */
#include "BusTestSupport.h"

#include "platform/virtualbus/UnixSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdlib>
#include <stdexcept>
#include <utility>

TempFolder::TempFolder() {
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable buffer;
    // once it succeeds, the string holds the created folder's name.
    std::string pattern = (std::filesystem::temp_directory_path() / "pavlune-bus-XXXXXX").native();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

TestAdapterSocket::TestAdapterSocket(const std::filesystem::path& directory, const std::string& fileName) : path_(directory / fileName) {
    std::string error;
    listener_ = PublishSeqPacketSocket(directory, fileName, 64, 0, &error);
    if (!listener_)
        throw std::runtime_error("cannot publish test adapter: " + error);
}

FileDescriptor TestAdapterSocket::Accept(std::chrono::milliseconds limit) const {
    pollfd ready{listener_.Get(), POLLIN, 0};
    // poll returns 1 only when the listener is readable, that is when a connection waits; a
    // timeout (0) or an error (-1) both give an invalid descriptor.
    if (::poll(&ready, 1, static_cast<int>(limit.count())) != 1)
        return FileDescriptor();
    return FileDescriptor(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
}

// Unlinking first makes new connects by path fail; Reset then closes the listening descriptor.
void TestAdapterSocket::Unplug() {
    ::unlink(path_.c_str());
    listener_.Reset();
}

std::vector<std::uint8_t> ReceiveMessage(int connection, std::chrono::milliseconds limit) {
    pollfd ready{connection, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(limit.count())) != 1)
        return {};
    // Room for more than a report, so that a longer message would show.
    std::vector<std::uint8_t> message(256);
    const ssize_t length = ::recv(connection, message.data(), message.size(), 0);
    // recv gives -1 on error and 0 on hang-up, and both end as an empty message, like a timeout; a
    // 64-byte report ends as a vector of size 64.
    message.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return message;
}

bool SendMessage(int connection, const std::vector<std::uint8_t>& message) {
    // MSG_NOSIGNAL makes a send to a closed peer fail instead of raising SIGPIPE in the test
    // process; a partial send also counts as failure.
    return ::send(connection, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
}

bool HungUp(int connection, std::chrono::milliseconds limit) {
    pollfd ready{connection, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(limit.count())) != 1)
        return false;
    std::uint8_t byte = 0;
    // Once poll reports readable, recv returning 0 means the peer closed; if data was pending it
    // returns 1, one byte is consumed, and the answer is false.
    return ::recv(connection, &byte, 1, MSG_DONTWAIT) == 0;
}

// The lambda holds `this`, so the queue must outlive every holder of the poster; the condition is
// notified after the lock is released.
WindowThreadPost PostQueue::Poster() {
    return [this](std::function<void()> call) {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        posted_.notify_all();
    };
}

std::optional<std::function<void()>> PostQueue::Take(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(mutex_);
    // The predicate form copes with spurious wake-ups and returns false only if the queue is still
    // empty at the deadline.
    if (!posted_.wait_until(lock, until, [this] { return !calls_.empty(); }))
        return std::nullopt;
    std::function<void()> call = std::move(calls_.front());
    calls_.pop_front();
    return call;
}

bool PostQueue::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    // One deadline for the whole run, not a fresh limit per call.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        auto call = Take(until);
        if (!call)
            return done();
        (*call)();
    }
    return true;
}

bool PostQueue::WaitForPending(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, limit, [this] { return !calls_.empty(); });
}

void PostQueue::RunPending() {
    // The count is taken first, so calls posted while these run, even by the calls themselves,
    // wait for the next RunPending; Take with now never waits.
    for (std::size_t count = Pending(); count > 0; --count) {
        if (auto call = Take(std::chrono::steady_clock::now()))
            (*call)();
    }
}

std::size_t PostQueue::Pending() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
}
