#include "virtual/VirtualAdapterServer.h"

#include "platform/posix/FileDescriptor.h"
#include "platform/virtualbus/UnixSocket.h"
#include "virtual/ServerConnection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// How many clients may wait to be accepted. Clients connect one at a time;
// a few more cover tests that start several at once.
constexpr int kListenBacklog = 8;

// Whether a server is accepting on the socket at `path`: a stale file left
// by a server that died refuses the connection.
bool SomeoneListens(const std::filesystem::path& path) {
    return ConnectSeqPacketSocket(path).Valid();
}

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

struct VirtualAdapterServer::State {
    std::shared_ptr<VirtualAdapter> adapter;
    std::filesystem::path socketPath;
    VirtualAdapterServerHooks hooks;
    FileDescriptor listener;
    // The accept thread sleeps in poll(); a byte in this pipe wakes it.
    FileDescriptor wakeRead;
    FileDescriptor wakeWrite;

    std::atomic<bool> stopRequested{false};
    std::atomic<bool> adapterGone{false};
    std::atomic<bool> unplugged{false};

    // Guards `socketRemoved` and `connections`.
    std::mutex mutex;
    bool socketRemoved = false;
    std::vector<std::unique_ptr<ServerConnection>> connections;

    // Keeps two Unplug() calls from joining the accept thread at once.
    std::mutex unplugMutex;
    std::thread acceptThread;

    void Wake() {
        const char byte = 1;
        // A full pipe already holds a wake-up; nothing is lost.
        while (::write(wakeWrite.Get(), &byte, 1) < 0 && errno == EINTR) {
        }
    }

    void Log(const std::string& line) const {
        if (hooks.log)
            hooks.log(line);
    }

    void RemoveSocket() {
        std::lock_guard lock(mutex);
        if (socketRemoved)
            return;
        socketRemoved = true;
        ::unlink(socketPath.c_str());
    }

    void EndConnections() {
        std::vector<std::unique_ptr<ServerConnection>> ending;
        {
            std::lock_guard lock(mutex);
            ending.swap(connections);
        }
        for (const auto& connection : ending)
            connection->Stop();
        ending.clear();  // each destructor waits for its pumps
    }

    void Accept() {
        FileDescriptor client(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client.Valid())
            return;  // the client gave up before we took it
        // Before the pumps start, so that it comes before the client's first
        // operation.
        Log("client connected");
        std::vector<std::unique_ptr<ServerConnection>> finished;
        {
            std::lock_guard lock(mutex);
            auto end = std::stable_partition(connections.begin(), connections.end(), [](const auto& connection) { return !connection->Finished(); });
            std::move(end, connections.end(), std::back_inserter(finished));
            connections.erase(end, connections.end());
            connections.push_back(std::make_unique<ServerConnection>(std::move(client), adapter, hooks.log, [this] {
                adapterGone.store(true);
                Wake();
            }));
        }
    }

    void UnplugItself() {
        RemoveSocket();
        listener.Reset();
        EndConnections();
        unplugged.store(true);
        Log("unplugged: the adapter is gone");
        if (hooks.unpluggedItself)
            hooks.unpluggedItself();
    }

    void AcceptLoop() {
        for (;;) {
            pollfd watched[2] = {{listener.Get(), POLLIN, 0}, {wakeRead.Get(), POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (watched[1].revents != 0) {
                char drain[16];
                while (::read(wakeRead.Get(), drain, sizeof drain) > 0) {
                }
            }
            if (stopRequested.load())
                return;
            if (adapterGone.load() || !adapter->Plugged()) {
                UnplugItself();
                return;
            }
            if ((watched[0].revents & POLLIN) != 0)
                Accept();
        }
    }
};

std::unique_ptr<VirtualAdapterServer> VirtualAdapterServer::Start(std::shared_ptr<VirtualAdapter> adapter, const std::filesystem::path& directory,
                                                                  std::uint16_t vendorId, std::uint16_t productId, std::string label,
                                                                  VirtualAdapterServerHooks hooks, std::string* error) {
    std::string why;
    auto fail = [&](const std::string& reason) -> std::unique_ptr<VirtualAdapterServer> {
        if (error != nullptr)
            *error = reason;
        return nullptr;
    };
    if (!adapter)
        return fail("no adapter to serve");
    if (!ValidAdapterLabel(label))
        return fail("the label '" + label + "' is not 1 to 64 letters, digits, '-', '_' or '.' (not starting with '.')");
    if (!PrepareAdapterDirectory(directory, why))
        return fail(why);

    const std::string name = VirtualAdapterFileName(vendorId, productId, label);
    const std::filesystem::path finalPath = directory / name;
    // A path too long for a socket has nobody listening; publishing then
    // says what is wrong with it.
    if (SomeoneListens(finalPath))
        return fail("a virtual adapter already serves " + finalPath.string());

    auto state = std::make_unique<State>();
    state->adapter = std::move(adapter);
    state->socketPath = finalPath;
    state->hooks = std::move(hooks);
    state->listener = PublishSeqPacketSocket(directory, name, kListenBacklog, SOCK_NONBLOCK, &why);
    if (!state->listener.Valid())
        return fail(why);

    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        why = SystemError("cannot make a pipe");
        ::unlink(finalPath.c_str());
        return fail(why);
    }
    state->wakeRead.Reset(wake[0]);
    state->wakeWrite.Reset(wake[1]);

    State& running = *state;
    state->acceptThread = std::thread([&running] { running.AcceptLoop(); });
    return std::unique_ptr<VirtualAdapterServer>(new VirtualAdapterServer(std::move(state)));
}

VirtualAdapterServer::VirtualAdapterServer(std::unique_ptr<State> state) : state_(std::move(state)) {
}

VirtualAdapterServer::~VirtualAdapterServer() {
    Unplug();
}

std::filesystem::path VirtualAdapterServer::SocketPath() const {
    return state_->socketPath;
}

void VirtualAdapterServer::Unplug() {
    std::lock_guard lock(state_->unplugMutex);
    // The file goes first, so that nobody finds the adapter while it goes.
    state_->RemoveSocket();
    state_->stopRequested.store(true);
    state_->Wake();
    if (state_->acceptThread.joinable() && state_->acceptThread.get_id() != std::this_thread::get_id())
        state_->acceptThread.join();
    state_->listener.Reset();
    state_->EndConnections();
    state_->unplugged.store(true);
}

bool VirtualAdapterServer::Unplugged() const {
    return state_->unplugged.load();
}
