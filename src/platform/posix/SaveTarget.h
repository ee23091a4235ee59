#pragma once

// Where a Save's bytes end up, worked out before anything is written.

#include <sys/types.h>
#include <optional>
#include <string>

struct SaveTarget {
    std::string path;    // the file that Commit() replaces: the chosen path with its symbolic links followed
    std::string folder;  // the folder holding it, where the new file is made
    std::string name;    // its last path component
    // For a target that exists: its permission bits and owner, which the
    // new file takes over.
    std::optional<mode_t> mode;
    uid_t owner = 0;
    gid_t group = 0;
};

// Follows `path` through symbolic links (a bounded number of them) and looks
// at what it names. Nothing when the target exists but is not a regular file
// or is not writable by this process, or when the links loop.
std::optional<SaveTarget> ResolveSaveTarget(const std::string& path);
