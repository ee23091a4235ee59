#pragma once

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes.

#include <filesystem>
#include <string_view>

class TemporaryDirectory {
public:
    // The folder's name starts with `prefix`. Path() is empty when no folder
    // could be made.
    explicit TemporaryDirectory(std::string_view prefix = "pavlune-test");
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};
