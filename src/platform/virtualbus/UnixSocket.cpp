/*
 * Builds Unix socket addresses from paths and uses them to connect to, or publish, SOCK_SEQPACKET
 * sockets. Both socket functions first check through UnixSocketAddress that the path fits, then
 * make the socket with SOCK_CLOEXEC plus the caller's flags, and answer every failure with an
 * invalid FileDescriptor.
 */
#include "platform/virtualbus/UnixSocket.h"

#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

// The socket calls take every kind of address through the generic type.
const sockaddr* Generic(const sockaddr_un& address) {
    return reinterpret_cast<const sockaddr*>(&address);
}

}  // namespace

std::optional<sockaddr_un> UnixSocketAddress(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // The >= keeps a byte free for the terminating zero, so a sun_path of N bytes takes paths of
    // at most N-1 characters.
    if (text.size() >= sizeof address.sun_path)
        return std::nullopt;
    // Copies size+1 bytes so the zero that c_str() ends with comes along.
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

FileDescriptor ConnectSeqPacketSocket(const std::filesystem::path& path, int extraFlags) {
    const auto address = UnixSocketAddress(path);
    if (!address)
        return FileDescriptor();
    FileDescriptor socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | extraFlags, 0));
    // A refused connect, such as when nobody listens at the path, gives the same invalid
    // descriptor as a failed socket().
    if (!socket || ::connect(socket.Get(), Generic(*address), sizeof *address) != 0)
        return FileDescriptor();
    return socket;
}

FileDescriptor PublishSeqPacketSocket(const std::filesystem::path& directory, const std::string& fileName, int backlog, int extraFlags, std::string* error) {
    // Reads errno when called, so each call must come straight after the failing system call.
    auto fail = [&](const std::string& what) {
        if (error != nullptr)
            *error = what + ": " + std::strerror(errno);
        return FileDescriptor();
    };
    const std::filesystem::path finalPath = directory / fileName;
    const std::filesystem::path temporaryPath = directory / ("." + fileName + ".tmp");
    const auto address = UnixSocketAddress(temporaryPath);
    // The message names the temporary path because it is the name bound first.
    if (!address || !UnixSocketAddress(finalPath)) {
        if (error != nullptr)
            *error = "the socket path " + temporaryPath.string() + " is too long for a Unix socket";
        return FileDescriptor();
    }
    FileDescriptor listener(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | extraFlags, 0));
    if (!listener)
        return fail("cannot make a socket");
    ::unlink(temporaryPath.c_str());  // left by a server that died while starting
    if (::bind(listener.Get(), Generic(*address), sizeof *address) != 0)
        return fail("cannot bind " + temporaryPath.string());
    // The final name appears only after listen has succeeded, and rename swaps it in as one step.
    if (::listen(listener.Get(), backlog) != 0 || ::rename(temporaryPath.c_str(), finalPath.c_str()) != 0) {
        // unlink may change errno, so the cause from listen or rename is kept and restored for
        // fail to report.
        const int cause = errno;
        ::unlink(temporaryPath.c_str());
        errno = cause;
        return fail("cannot put the socket in place at " + finalPath.string());
    }
    return listener;
}
