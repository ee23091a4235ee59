#pragma once

// The Unix-socket plumbing shared by the bus's clients and the servers that
// publish adapters on it.

#include "platform/posix/FileDescriptor.h"

#include <sys/un.h>
#include <filesystem>
#include <optional>
#include <string>

// The address of the socket at `path`, or nothing when the path does not
// fit in sun_path with its terminating zero.
std::optional<sockaddr_un> UnixSocketAddress(const std::filesystem::path& path);

// Connects a SOCK_SEQPACKET socket, made with `extraFlags` (such as
// SOCK_NONBLOCK) on top of SOCK_CLOEXEC, to the socket at `path`. Invalid
// when the path is too long, no socket can be made or nobody accepts.
FileDescriptor ConnectSeqPacketSocket(const std::filesystem::path& path, int extraFlags = 0);

// Publishes a listening SOCK_SEQPACKET socket as `directory`/`fileName`: it
// is bound and listening under a dot name first and only then renamed into
// place, so whoever sees the name can connect. `extraFlags` as above. On
// failure the descriptor is invalid, nothing is left in `directory` and
// `error`, when given, says why.
FileDescriptor PublishSeqPacketSocket(const std::filesystem::path& directory, const std::string& fileName, int backlog, int extraFlags = 0,
                                      std::string* error = nullptr);
