/*
 * Picks the bus folder from the runtime directory or the user ID, creates it one component at a
 * time with mode 0700, and tests its privacy with lstat so that a symbolic link standing in its
 * place fails.
 */
#include "platform/virtualbus/VirtualBusDirectory.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <string>

// With ("/run/user/1000", 1000) the result is "/run/user/1000/pavlune/adapters"; with null or ""
// it is "/tmp/pavlune-1000/adapters".
std::filesystem::path VirtualBusDirectoryFor(const char* xdgRuntimeDir, uid_t uid) {
    if (xdgRuntimeDir != nullptr && xdgRuntimeDir[0] != '\0')
        return std::filesystem::path(xdgRuntimeDir) / "pavlune" / "adapters";
    return std::filesystem::path("/tmp") / ("pavlune-" + std::to_string(uid)) / "adapters";
}

std::filesystem::path DefaultVirtualBusDirectory() {
    return VirtualBusDirectoryFor(std::getenv("XDG_RUNTIME_DIR"), ::getuid());
}

bool CreateVirtualBusDirectory(const std::filesystem::path& directory) {
    std::filesystem::path partial;
    for (const std::filesystem::path& component : directory) {
        partial /= component;
        // The root is skipped yet still added to partial, so every later component is made as an
        // absolute path.
        if (component == "/" || component.empty())
            continue;
        if (::mkdir(partial.c_str(), 0700) == 0) {
            // The umask may have taken bits away; the mode must be exact.
            if (::chmod(partial.c_str(), 0700) != 0)
                return false;
        } else if (errno != EEXIST) {
            // EEXIST also passes when a file has the name; the final stat refuses a result that is
            // no directory.
            return false;
        }
    }
    struct stat status {};
    return ::stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool VirtualBusDirectoryIsPrivate(const std::filesystem::path& directory) {
    struct stat status {};
    if (::lstat(directory.c_str(), &status) != 0)
        return false;
    // The 077 mask covers every group and other permission bit, so any such bit makes the folder
    // not private.
    return S_ISDIR(status.st_mode) && status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
}
