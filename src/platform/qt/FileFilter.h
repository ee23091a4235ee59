#pragma once

// The filter of the file dialogs comes in the Windows common-dialog form
// "Data Files(*.a;*.b)|*.a;*.b||": display texts and pattern lists
// alternate, separated by '|', and an empty display text ends the list.
// The Qt port turns each entry into one name filter of its own dialog.

#include <string>
#include <string_view>
#include <vector>

struct FileFilterEntry {
    std::string display;                // shown to the user as it is
    std::vector<std::string> patterns;  // e.g. "*.dcm"; never empty

    bool operator==(const FileFilterEntry&) const = default;
};

// The entries of `filter`, in order. A display text without a pattern list
// after it, or whose pattern list holds no pattern, is dropped. Patterns are
// split at ';' and trimmed of blanks.
std::vector<FileFilterEntry> ParseFileFilter(std::string_view filter);
