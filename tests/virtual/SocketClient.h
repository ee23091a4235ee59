#pragma once

// The client's side of the virtual-adapter bus, for the server's tests:
// one SOCK_SEQPACKET connection, 64-byte messages without the report ID.

#include "link/HidReport.h"
#include "platform/posix/FileDescriptor.h"
#include "platform/virtualbus/UnixSocket.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>

inline FileDescriptor ConnectToAdapter(const std::filesystem::path& path) {
    return ConnectSeqPacketSocket(path);
}

inline bool SendReport(const FileDescriptor& fd, const HidReport& report) {
    return ::send(fd.Get(), report.bytes.data() + 1, kReportDataSize, MSG_NOSIGNAL) == static_cast<ssize_t>(kReportDataSize);
}

enum class ClientRead { Report, Ended, TimedOut };

// Waits at most `timeout` for one message. Ended when the server shut the
// connection down or it broke. `length` gets the size of the message.
inline ClientRead ReceiveReport(const FileDescriptor& fd, HidReport& report, std::chrono::milliseconds timeout = std::chrono::seconds(10),
                                ssize_t* length = nullptr) {
    pollfd watched{fd.Get(), POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(timeout.count())) == 0)
        return ClientRead::TimedOut;
    std::uint8_t message[kReportDataSize + 1];
    const ssize_t received = ::recv(fd.Get(), message, sizeof message, 0);
    if (length != nullptr)
        *length = received;
    if (received <= 0)
        return ClientRead::Ended;
    report = HidReport{};
    std::memcpy(report.bytes.data() + 1, message, std::min<std::size_t>(static_cast<std::size_t>(received), kReportDataSize));
    return ClientRead::Report;
}
