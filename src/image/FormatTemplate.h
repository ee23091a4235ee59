#pragma once

// The image of a freshly formatted VMU, built into the program, in device
// order. Initial sends its blocks kFormatFirstBlock onwards to every page.

#include <cstdint>
#include <span>

constexpr int kFormatFirstBlock = 238;
constexpr int kFormatBlockCount = 18;

// The template's bytes; their count is kImageSize.
std::span<const std::uint8_t> FormatTemplate();
