#include "virtual/ServerConnection.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

ServerConnection::ServerConnection(FileDescriptor socket, std::shared_ptr<VirtualAdapter> adapter, std::function<void(const std::string&)> log,
                                   std::function<void()> adapterGone)
    : socket_(std::move(socket)),
      adapter_(std::move(adapter)),
      connection_(adapter_->Connect()),
      log_(std::move(log)),
      adapterGone_(std::move(adapterGone)),
      fromHost_([this] { PumpFromHost(); }),
      toHost_([this] { PumpToHost(); }) {
}

ServerConnection::~ServerConnection() {
    Stop();
    fromHost_.join();
    toHost_.join();
}

void ServerConnection::Stop() {
    // Shutting the socket down ends a receive waiting in the other pump and
    // tells the client that the adapter is gone; the descriptor itself stays
    // open until both pumps have ended, so it is never reused under them.
    ::shutdown(socket_.Get(), SHUT_RDWR);
    connection_->Close();
}

void ServerConnection::PumpFromHost() {
    for (;;) {
        std::uint8_t message[kReportDataSize];
        // MSG_TRUNC makes the call return the message's real length, so an
        // oversized message is seen as such and not taken cut short.
        const ssize_t length = ::recv(socket_.Get(), message, sizeof message, MSG_TRUNC);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        if (static_cast<std::size_t>(length) != kReportDataSize) {
            if (log_)
                log_("ignored a message of " + std::to_string(length) + " bytes");
            continue;
        }
        HidReport report;
        report.bytes[kReportIdOffset] = 0;
        std::copy(std::begin(message), std::end(message), report.bytes.begin() + 1);
        if (!connection_->FromHost(report))
            break;
    }
    PumpEnded();
}

void ServerConnection::PumpToHost() {
    for (;;) {
        HidReport report;
        // Close() and Unplug() wake the wait at once; the time-out only
        // bounds it.
        const ReadStatus status = connection_->ToHost(report, std::chrono::seconds(1));
        if (status == ReadStatus::TimedOut)
            continue;
        if (status != ReadStatus::Received)
            break;
        ssize_t sent = -1;
        do {
            sent = ::send(socket_.Get(), report.bytes.data() + 1, kReportDataSize, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        if (sent != static_cast<ssize_t>(kReportDataSize))
            break;
    }
    PumpEnded();
}

void ServerConnection::PumpEnded() {
    Stop();
    if (!adapter_->Plugged() && adapterGone_)
        adapterGone_();
    if (running_.fetch_sub(1) == 1 && log_)
        log_("client disconnected");
}
