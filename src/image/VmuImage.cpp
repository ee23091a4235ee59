/*
 * Converts between raw and device order, which differ by reversing the bytes of each 4-byte group,
 * and picks an order from a path's file extension. The swap is its own inverse, so the same
 * functions serve both directions.
 */
#include "image/VmuImage.h"

#include <algorithm>

std::vector<std::uint8_t> WordSwap(std::span<const std::uint8_t> bytes) {
    // A trailing part shorter than four bytes is dropped: 10 input bytes give 8.
    std::vector<std::uint8_t> swapped(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 4 * 4));
    WordSwapInPlace(swapped);
    return swapped;
}

void WordSwapInPlace(std::span<std::uint8_t> bytes) {
    // In place, a trailing partial group is left as it is.
    for (std::size_t group = 0; group + 4 <= bytes.size(); group += 4) {
        std::swap(bytes[group], bytes[group + 3]);
        std::swap(bytes[group + 1], bytes[group + 2]);
    }
}

std::string_view PathExtension(std::string_view path) {
    // Only '/' separates components, so a dot in a folder name is ignored: a.b/c has no extension.
    std::size_t componentStart = path.find_last_of('/');
    std::string_view lastComponent = componentStart == std::string_view::npos ? path : path.substr(componentStart + 1);
    std::size_t dot = lastComponent.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : lastComponent.substr(dot + 1);
}

ImageOrder ImageOrderForPath(std::string_view path) {
    std::string_view extension = PathExtension(path);
    auto lowered = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    auto equalsIgnoringCase = [&](std::string_view word) {
        return extension.size() == word.size() && std::equal(extension.begin(), extension.end(), word.begin(), [&](char a, char b) { return lowered(a) == b; });
    };
    // Case is ignored, so .VMU and .bin give Raw; any other extension, or none, gives Device.
    return equalsIgnoringCase("vmu") || equalsIgnoringCase("bin") ? ImageOrder::Raw : ImageOrder::Device;
}
