#include "virtual/AdapterDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Why `directory` fails the bus's rules, for the one who started the
// server; `createError` is the errno of a failed creation, or 0.
std::string WhyNotUsable(const std::filesystem::path& directory, int createError) {
    struct stat status {};
    if (::lstat(directory.c_str(), &status) != 0)
        return (createError != 0 ? "cannot create " : "cannot reach ") + directory.string() + ": " + std::strerror(createError != 0 ? createError : errno);
    if (!S_ISDIR(status.st_mode))
        return directory.string() + " is not a directory";
    // Anyone who can write into the directory can pose as an adapter, and
    // the bus's clients ignore a directory that others may enter.
    if (status.st_uid != ::getuid())
        return directory.string() + " belongs to another user";
    if ((status.st_mode & 077) != 0)
        return directory.string() + " is open to other users (its mode must be 0700)";
    return "cannot create " + directory.string() + ": " + std::strerror(createError);
}

}  // namespace

bool PrepareAdapterDirectory(const std::filesystem::path& directory, std::string& error) {
    if (directory.empty()) {
        error = "no adapter directory given";
        return false;
    }
    errno = 0;
    const bool created = CreateVirtualBusDirectory(directory);
    const int createError = created ? 0 : errno;
    if (created && VirtualBusDirectoryIsPrivate(directory))
        return true;
    error = WhyNotUsable(directory, createError);
    return false;
}
