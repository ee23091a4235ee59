#include "platform/posix/FdWatchThread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <utility>

std::unique_ptr<FdWatchThread> FdWatchThread::Start(int fd, std::function<void()> onReadable) {
    FileDescriptor stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop)
        return nullptr;
    return std::unique_ptr<FdWatchThread>(new FdWatchThread(fd, std::move(stop), std::move(onReadable)));
}

FdWatchThread::FdWatchThread(int fd, FileDescriptor stop, std::function<void()> onReadable)
    : fd_(fd), stop_(std::move(stop)), onReadable_(std::move(onReadable)), thread_([this] { Run(); }) {
}

FdWatchThread::~FdWatchThread() {
    const std::uint64_t one = 1;
    // An eventfd write of 1 cannot fail short of overflow; the thread only
    // needs it to become readable.
    [[maybe_unused]] const ssize_t written = ::write(stop_.Get(), &one, sizeof one);
    thread_.join();
}

void FdWatchThread::Run() const {
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_.Get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        if ((fds[0].revents & POLLIN) != 0)
            onReadable_();
        else if (fds[0].revents != 0)
            return;  // error or hang-up: the source is gone, and polling on would spin
    }
}
