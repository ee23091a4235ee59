#pragma once

// The window's logic hands the port UTF-8 text as string views, which need
// not end in a null character.

#include <QString>
#include <string_view>

inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
