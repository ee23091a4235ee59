#include "image/FormatTemplateIcon.h"

#include <array>
#include <string_view>

namespace {

// clang-format off
// ARGB, 4 bits a channel; every entry opaque.
constexpr std::array<std::uint16_t, kIconPaletteEntries> kPalette = {
    0xF000,  // 0 black: outlines, screen frame, d-pad
    0xF26A,  // 1 dark blue: body shade
    0xF48C,  // 2 blue: body
    0xF8BE,  // 3 light blue: body highlight
    0xF9C9,  // 4 pale green: screen
    0xF353,  // 5 dark green: screen picture
    0xF888,  // 6 grey: small buttons
    0xFE22,  // 7 red: A and B buttons
    0xFFFF,  // 8 white: background
    0xFFC0,  // 9 yellow (unused)
    0xF555,  // A dark grey (unused)
    0xFAAA,  // B grey (unused)
    0xFCCC,  // C light grey (unused)
    0xFF80,  // D orange (unused)
    0xF0CC,  // E cyan (unused)
    0xFF0F,  // F magenta (unused)
};

// One hex digit a pixel, a palette index; top row first.
constexpr std::array<std::string_view, kIconSide> kPicture = {
    "88888888888888888888888888888888",
    "88888880000000000000000008888888",
    "88888803333333333333333330888888",
    "88888032222222222222222221088888",
    "88888032000000000000000021088888",
    "88888032044444444444444021088888",
    "88888032044455444554444021088888",
    "88888032044555545555444021088888",
    "88888032044555555555444021088888",
    "88888032044455555554444021088888",
    "88888032044445555544444021088888",
    "88888032044444555444444021088888",
    "88888032044444454444444021088888",
    "88888032044444444444444021088888",
    "88888032000000000000000021088888",
    "88888032222222222222222221088888",
    "88888032222222222222222221088888",
    "88888032222222222222222221088888",
    "88888032222222222222277221088888",
    "88888032220022222222777721088888",
    "88888032220022222222777721088888",
    "88888032000000222772277221088888",
    "88888032000000227777222221088888",
    "88888032220022227777222221088888",
    "88888032220022222772222221088888",
    "88888032222222222222222221088888",
    "88888032222226622662222221088888",
    "88888032222222222222222221088888",
    "88888032222222222222222221088888",
    "88888801111111111111111110888888",
    "88888880000000000000000008888888",
    "88888888888888888888888888888888",
};
// clang-format on

constexpr int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

constexpr bool PictureIsWellFormed() {
    for (std::string_view row : kPicture) {
        if (row.size() != kIconSide)
            return false;
        for (char c : row)
            if (HexValue(c) < 0)
                return false;
    }
    return true;
}
static_assert(PictureIsWellFormed(), "every row of the icon picture is 32 hex digits");

constexpr std::uint8_t Pixel(std::size_t x, std::size_t y) {
    return static_cast<std::uint8_t>(HexValue(kPicture[y][x]));
}

constexpr std::array<std::uint8_t, kIconColourSize> BuildColour() {
    std::array<std::uint8_t, kIconColourSize> bytes{};
    for (std::size_t y = 0; y < kIconSide; ++y)
        for (std::size_t x = 0; x < kIconSide; x += 2)
            bytes[y * kIconSide / 2 + x / 2] = static_cast<std::uint8_t>(Pixel(x, y) << 4 | Pixel(x + 1, y));
    return bytes;
}

// The silhouette of the colour picture, so the two can never disagree.
constexpr std::array<std::uint8_t, kIconMonoSize> BuildMonochrome() {
    std::array<std::uint8_t, kIconMonoSize> bytes{};
    for (std::size_t y = 0; y < kIconSide; ++y)
        for (std::size_t x = 0; x < kIconSide; ++x)
            if (Pixel(x, y) != kIconBackgroundIndex)
                bytes[y * kIconSide / 8 + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    return bytes;
}

constexpr std::array<std::uint8_t, kIconPaletteSize> BuildPalette() {
    std::array<std::uint8_t, kIconPaletteSize> bytes{};
    for (std::size_t i = 0; i < kIconPaletteEntries; ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(kPalette[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(kPalette[i] >> 8);
    }
    return bytes;
}

constexpr bool PaletteIsOpaque() {
    for (std::uint16_t entry : kPalette)
        if ((entry >> 12) != 0xF)
            return false;
    return true;
}
static_assert(PaletteIsOpaque());
static_assert(kPalette[kIconBackgroundIndex] == 0xFFFF);

constexpr std::array<std::uint8_t, kIconColourSize> kColourBytes = BuildColour();
constexpr std::array<std::uint8_t, kIconMonoSize> kMonochromeBytes = BuildMonochrome();
constexpr std::array<std::uint8_t, kIconPaletteSize> kPaletteBytes = BuildPalette();

}  // namespace

std::span<const std::uint8_t, kIconMonoSize> IconMonochromeBytes() {
    return kMonochromeBytes;
}
std::span<const std::uint8_t, kIconPaletteSize> IconPaletteBytes() {
    return kPaletteBytes;
}
std::span<const std::uint8_t, kIconColourSize> IconColourBytes() {
    return kColourBytes;
}
