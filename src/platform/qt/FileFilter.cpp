#include "platform/qt/FileFilter.h"

namespace {

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Splits at every `separator`; a text without one is one field. Returns
// fields that still view into `text`.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        if (end == std::string_view::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

std::vector<FileFilterEntry> ParseFileFilter(std::string_view filter) {
    const std::vector<std::string_view> fields = Split(filter, '|');
    std::vector<FileFilterEntry> entries;
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        // The common dialog stops at the first empty display text: that is
        // what the closing "||" is.
        if (fields[i].empty())
            break;
        FileFilterEntry entry{std::string(fields[i]), {}};
        for (std::string_view pattern : Split(fields[i + 1], ';')) {
            pattern = Trimmed(pattern);
            if (!pattern.empty())
                entry.patterns.emplace_back(pattern);
        }
        if (!entry.patterns.empty())
            entries.push_back(std::move(entry));
    }
    return entries;
}
