#include "platform/virtualbus/VirtualSocketDevice.h"

#include "platform/virtualbus/UnixSocket.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

int PollTimeout(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

HidDeviceHandle VirtualSocketDevice::Connect(const std::filesystem::path& socketPath) {
    // Non-blocking, so that a server whose backlog is full fails the open
    // instead of stalling the window's thread.
    FileDescriptor socket = ConnectSeqPacketSocket(socketPath, SOCK_NONBLOCK);
    if (!socket)
        return nullptr;
    FileDescriptor wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake)
        return nullptr;
    return std::make_shared<VirtualSocketDevice>(std::move(socket), std::move(wake));
}

VirtualSocketDevice::VirtualSocketDevice(FileDescriptor socket, FileDescriptor wake) : socket_(std::move(socket)), wake_(std::move(wake)) {
}

VirtualSocketDevice::Wait VirtualSocketDevice::WaitFor(short events, Clock::time_point deadline) const {
    for (;;) {
        if (closed_.load())
            return Wait::Closed;
        pollfd fds[2] = {{socket_.Get(), events, 0}, {wake_.Get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, PollTimeout(deadline));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return Wait::Failed;
        }
        if (fds[1].revents != 0)
            return Wait::Closed;
        // Hang-up and error count as ready: the next call on the socket
        // reports them, after any messages still queued.
        if (fds[0].revents != 0)
            return Wait::Ready;
        if (ready == 0)
            return Wait::TimedOut;
    }
}

bool VirtualSocketDevice::Write(const HidReport& report) {
    if (WaitFor(POLLOUT, Clock::now() + kWriteTimeout) != Wait::Ready)
        return false;
    const ssize_t sent = ::send(socket_.Get(), report.bytes.data() + 1, kReportDataSize, MSG_NOSIGNAL | MSG_DONTWAIT);
    return sent == static_cast<ssize_t>(kReportDataSize);
}

ReadStatus VirtualSocketDevice::Read(HidReport& into, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + std::max(timeout, std::chrono::milliseconds(0));
    for (;;) {
        switch (WaitFor(POLLIN, deadline)) {
            case Wait::Closed:
                return ReadStatus::Closed;
            case Wait::TimedOut:
                return ReadStatus::TimedOut;
            case Wait::Failed:
                return ReadStatus::Failed;
            case Wait::Ready:
                break;
        }
        HidReport incoming;
        // MSG_TRUNC makes recv return the message's real length, so a
        // message of the wrong size is noticed instead of cut to fit.
        const ssize_t received = ::recv(socket_.Get(), incoming.bytes.data() + 1, kReportDataSize, MSG_DONTWAIT | MSG_TRUNC);
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        // 0 is the peer's orderly close: the adapter was unplugged.
        if (received != static_cast<ssize_t>(kReportDataSize))
            return ReadStatus::Failed;
        incoming.bytes[kReportIdOffset] = 0;
        into = incoming;
        return ReadStatus::Received;
    }
}

void VirtualSocketDevice::Close() {
    if (closed_.exchange(true))
        return;
    const std::uint64_t one = 1;
    // Never read back, so the eventfd stays readable and wakes every wait.
    [[maybe_unused]] const ssize_t written = ::write(wake_.Get(), &one, sizeof one);
}
