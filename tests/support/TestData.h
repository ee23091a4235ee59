#pragma once

// Blocks and reports filled with bytes a test can recognise, so that a byte
// moved to the wrong place shows.

#include "image/VmuImage.h"
#include "link/HidReport.h"

#include <array>
#include <cstddef>
#include <cstdint>

using Block = std::array<std::uint8_t, kBlockSize>;

// A block whose byte i is (i * step + offset) modulo 256. With step 1 and
// offset 0 it is the protocol's i-mod-256 block.
inline Block PatternBlock(int step, int offset) {
    Block block{};
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(static_cast<int>(i) * step + offset);
    return block;
}

inline Block FilledBlock(std::uint8_t value) {
    Block block{};
    block.fill(value);
    return block;
}

// A report whose bytes count up from `first`, wrapping at 256.
inline HidReport Numbered(std::uint8_t first) {
    HidReport report;
    for (std::size_t i = 0; i < report.bytes.size(); ++i)
        report.bytes[i] = static_cast<std::uint8_t>(first + i);
    return report;
}
