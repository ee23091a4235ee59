#pragma once

// The folder in which virtual adapters appear, and the rules that make it
// trustworthy. Anyone who can write into the folder can pose as an adapter,
// so the bus uses it only while it is a real directory of the current user
// that nobody else may enter.

#include <sys/types.h>
#include <filesystem>
#include <string_view>

// "<runtime>/pavlune/adapters" when `xdgRuntimeDir` is set and not empty,
// otherwise "/tmp/pavlune-<uid>/adapters". The adapter server picks its
// folder by the same rule, so the two always meet.
std::filesystem::path VirtualBusDirectoryFor(const char* xdgRuntimeDir, uid_t uid);

// The folder for this process, from XDG_RUNTIME_DIR and the real user ID.
// XDG_RUNTIME_DIR is the only environment variable the program reads.
std::filesystem::path DefaultVirtualBusDirectory();

// Creates `directory` and every missing parent with mode 0700. Existing
// folders are left as they are. False when a folder could not be made.
bool CreateVirtualBusDirectory(const std::filesystem::path& directory);

// True when `directory` itself (not a symbolic link to one) is a directory
// owned by the current user that grants group and others nothing.
bool VirtualBusDirectoryIsPrivate(const std::filesystem::path& directory);
