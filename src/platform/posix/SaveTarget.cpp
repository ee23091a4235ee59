#include "platform/posix/SaveTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

// As many links as the kernel itself follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> ReadLink(const std::string& path) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);  // possibly cut short: ask again with more room
    }
}

}  // namespace

std::optional<SaveTarget> ResolveSaveTarget(const std::string& chosen) {
    std::string path = chosen;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT)
                return std::nullopt;
            // Nothing there yet (perhaps a link's destination): a new file.
            return SaveTarget{path, FolderOf(path), NameOf(path), std::nullopt, 0, 0};
        }
        if (S_ISLNK(info.st_mode)) {
            if (links == kMaxLinks)
                return std::nullopt;
            std::optional<std::string> destination = ReadLink(path);
            if (!destination || destination->empty())
                return std::nullopt;
            // A relative destination is relative to the link's own folder.
            path = (*destination)[0] == '/' ? *destination : FolderOf(path) + "/" + *destination;
            continue;
        }
        if (!S_ISREG(info.st_mode))
            return std::nullopt;
        // Renaming over it would succeed, but a file the user may not write
        // must not be replaced behind their back.
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
            return std::nullopt;
        return SaveTarget{path, FolderOf(path), NameOf(path), info.st_mode & 07777, info.st_uid, info.st_gid};
    }
}
