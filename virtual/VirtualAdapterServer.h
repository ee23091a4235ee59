#pragma once

// Serves a virtual adapter on the virtual-adapter bus (AdapterDirectory.h):
// a listening SOCK_SEQPACKET Unix socket named "VVVV-PPPP-<label>.sock" in
// the adapter directory. Each client that connects gets its own connection
// of the adapter. The socket is bound and listening under a name starting
// with a dot and only then renamed into place, so a client that sees the
// name can always connect.
//
// Unplugging removes the socket file first, then shuts down and closes
// every client's socket, so their reads fail. The server also unplugs
// itself when its adapter unplugs (the disconnect fault).

#include "virtual/AdapterDirectory.h"
#include "virtual/VirtualAdapter.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

struct VirtualAdapterServerHooks {
    // One line for each client that connects or leaves and each message
    // ignored. Called from the server's threads, possibly at once.
    std::function<void(const std::string&)> log;
    // Called once, on the server's thread, when the server has unplugged
    // itself because its adapter unplugged. Must not call Unplug().
    std::function<void()> unpluggedItself;
};

class VirtualAdapterServer {
public:
    // Creates `directory` (mode 0700) where missing and starts serving.
    // Null when the label is not valid, the directory cannot be used, a
    // live server already has the name, or the socket cannot be made;
    // `error`, when given, then says why.
    static std::unique_ptr<VirtualAdapterServer> Start(std::shared_ptr<VirtualAdapter> adapter, const std::filesystem::path& directory, std::uint16_t vendorId,
                                                       std::uint16_t productId, std::string label, VirtualAdapterServerHooks hooks = {},
                                                       std::string* error = nullptr);

    // Unplugs.
    ~VirtualAdapterServer();
    VirtualAdapterServer(const VirtualAdapterServer&) = delete;
    VirtualAdapterServer& operator=(const VirtualAdapterServer&) = delete;

    std::filesystem::path SocketPath() const;

    // Removes the socket file, then ends every client's connection and
    // waits for the server's threads. Leaves the adapter itself plugged.
    // Safe to call more than once.
    void Unplug();
    // Unplug() has run, or the server unplugged itself.
    bool Unplugged() const;

private:
    struct State;
    explicit VirtualAdapterServer(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};
