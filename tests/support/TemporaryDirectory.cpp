#include "support/TemporaryDirectory.h"

#include <cstdlib>
#include <string>
#include <system_error>

TemporaryDirectory::TemporaryDirectory(std::string_view prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr)
        path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    if (path_.empty())
        return;
    // A test may have taken away its own rights on the folder to make writes
    // fail; removing what is inside needs them back.
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}
