#pragma once

// The reports the host must send, built byte by byte from the protocol's
// frame rather than with the product's own builders, so that a fault in
// those builders cannot hide in the comparison. Also image patterns and the
// byte-order conversion, written out here for the same reason.

#include "image/VmuImage.h"
#include "link/HidReport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

// A zero-filled report: marker 0xF0, `code`, then A and B.
HidReport Frame(std::uint8_t code, std::uint8_t a, std::uint8_t b);

// The nine upload chunks of one block, with their running checksum.
std::vector<HidReport> ExpectedUpload(int page, int block, std::span<const std::uint8_t> blockBytes);
// Every upload of a page's blocks `first` to `last` of `image` (device order).
std::vector<HidReport> ExpectedUploads(int page, int first, int last, std::span<const std::uint8_t> image);
// A whole Save: a request and an acknowledgement for each block 0 to 255.
std::vector<HidReport> ExpectedSave(int page);

// An image whose bytes depend on their place and on `seed`, so that a shift,
// a swap or a block from another image shows.
VmuImage PatternImage(unsigned seed);
// The other byte order: (a, b, c, d) becomes (d, c, b, a) in every group.
std::vector<std::uint8_t> Reversed4(std::span<const std::uint8_t> bytes);

// Compares report lists and names the first difference readably.
testing::AssertionResult SameReports(const std::vector<HidReport>& actual, const std::vector<HidReport>& expected);
