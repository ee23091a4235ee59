#pragma once

// One client of the socket server: a connected SOCK_SEQPACKET socket joined
// to its own connection of the virtual adapter. Two threads pump the
// reports: one from the socket into the adapter, one from the adapter into
// the socket. Either end closing ends both.

#include "platform/posix/FileDescriptor.h"
#include "virtual/VirtualAdapter.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class ServerConnection {
public:
    // `log` reports what the connection ignores; `adapterGone` is called,
    // from a pump thread, when the connection ended because the adapter
    // unplugged. Both must be safe to call from any thread.
    ServerConnection(FileDescriptor socket, std::shared_ptr<VirtualAdapter> adapter, std::function<void(const std::string&)> log,
                     std::function<void()> adapterGone);
    // Stops and waits for both pumps; then closes the socket.
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // Shuts the socket down, so that the client's reads end, and closes the
    // adapter connection. Does not wait.
    void Stop();
    // Both pumps have ended; the destructor will not wait.
    bool Finished() const { return running_.load() == 0; }

private:
    void PumpFromHost();
    void PumpToHost();
    void PumpEnded();

    const FileDescriptor socket_;
    const std::shared_ptr<VirtualAdapter> adapter_;
    const std::unique_ptr<VirtualConnection> connection_;
    const std::function<void(const std::string&)> log_;
    const std::function<void()> adapterGone_;
    std::atomic<int> running_{2};
    // Last, so that the pumps start once everything they use exists.
    std::thread fromHost_;
    std::thread toHost_;
};
