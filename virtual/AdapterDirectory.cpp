#include "virtual/AdapterDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

std::filesystem::path DefaultAdapterDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] != '\0')
        return std::filesystem::path(runtime) / "pavlune" / "adapters";
    return std::filesystem::path("/tmp") / ("pavlune-" + std::to_string(::getuid())) / "adapters";
}

bool PrepareAdapterDirectory(const std::filesystem::path& directory, std::string& error) {
    if (directory.empty()) {
        error = "no adapter directory given";
        return false;
    }
    // One level at a time, so that each directory we make, and only those,
    // gets mode 0700.
    std::filesystem::path partial;
    for (const std::filesystem::path& component : directory) {
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create " + partial.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    // The directory itself, not what a symbolic link of that name points to.
    struct stat status {};
    if (::lstat(directory.c_str(), &status) != 0) {
        error = "cannot reach " + directory.string() + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        error = directory.string() + " is not a directory";
        return false;
    }
    // Anyone who can write into the directory can pose as an adapter, and
    // the bus's clients ignore a directory that others may enter.
    if (status.st_uid != ::getuid()) {
        error = directory.string() + " belongs to another user";
        return false;
    }
    if ((status.st_mode & 077) != 0) {
        error = directory.string() + " is open to other users (its mode must be 0700)";
        return false;
    }
    return true;
}

bool ValidAdapterLabel(std::string_view label) {
    if (label.empty() || label.size() > 64 || label.front() == '.')
        return false;
    for (char c : label) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!allowed)
            return false;
    }
    return true;
}

std::string AdapterSocketName(std::uint16_t vendorId, std::uint16_t productId, std::string_view label) {
    constexpr char kDigits[] = "0123456789abcdef";
    auto hex4 = [&](std::uint16_t value) {
        std::string text(4, '0');
        for (int i = 3; i >= 0; --i, value = static_cast<std::uint16_t>(value >> 4))
            text[static_cast<std::size_t>(i)] = kDigits[value & 0x0F];
        return text;
    };
    return hex4(vendorId) + "-" + hex4(productId) + "-" + std::string(label) + ".sock";
}
