#pragma once

// The picture of the format template's icon file ICONDATA_VMS, in the icon
// file's own formats (raw order). The picture is our own: a stylised
// VMU on a white background.

#include <cstddef>
#include <cstdint>
#include <span>

constexpr std::size_t kIconSide = 32;                             // 32 x 32 pixels
constexpr std::size_t kIconMonoSize = kIconSide * kIconSide / 8;  // 1 bit a pixel: 128 bytes
constexpr std::size_t kIconPaletteEntries = 16;
constexpr std::size_t kIconPaletteSize = kIconPaletteEntries * 2;   // 16 bits an entry: 32 bytes
constexpr std::size_t kIconColourSize = kIconSide * kIconSide / 2;  // 4 bits a pixel: 512 bytes
constexpr std::uint8_t kIconBackgroundIndex = 8;                    // white, 0xFFFF

// Monochrome icon: 4 bytes a row, top row first, most significant bit
// leftmost; a bit is set exactly where the colour pixel is not background.
std::span<const std::uint8_t, kIconMonoSize> IconMonochromeBytes();
// Palette: 16 entries, 16 bits each little-endian, ARGB with 4 bits a channel.
std::span<const std::uint8_t, kIconPaletteSize> IconPaletteBytes();
// Colour icon: 16 bytes a row, top row first, high four bits the left pixel.
std::span<const std::uint8_t, kIconColourSize> IconColourBytes();
