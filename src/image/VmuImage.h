#pragma once

// The memory of one VMU page and the two byte orders it is kept in.
//
// Device order is what the adapter sends and receives (and what .dcm files
// and the built-in format template hold); raw order is the VMU's own layout
// (what .bin and .vmu files hold). The two differ only inside each 4-byte
// group counted from the first byte: (a, b, c, d) in one is (d, c, b, a) in
// the other.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

constexpr std::size_t kBlockSize = 512;
constexpr int kBlockCount = 256;
constexpr std::size_t kImageSize = kBlockSize * kBlockCount;  // 131072
constexpr int kPageCount = 10;
static_assert(kImageSize == 131072);

using VmuImage = std::array<std::uint8_t, kImageSize>;

// The 512 bytes of block `block` (0 to 255) of an image.
inline std::span<const std::uint8_t, kBlockSize> ImageBlock(std::span<const std::uint8_t, kImageSize> image, int block) {
    return image.subspan(static_cast<std::size_t>(block) * kBlockSize).first<kBlockSize>();
}
// The same, writable. It takes the image itself rather than a span: a span
// parameter would make calls with a writable image ambiguous between the two.
inline std::span<std::uint8_t, kBlockSize> ImageBlock(VmuImage& image, int block) {
    return std::span<std::uint8_t, kImageSize>(image).subspan(static_cast<std::size_t>(block) * kBlockSize).first<kBlockSize>();
}

enum class ImageOrder { Device, Raw };

// Reverses the bytes inside every whole 4-byte group of `bytes`. A trailing
// group of 1 to 3 bytes is dropped: the result has the length rounded down
// to a multiple of 4. Its own inverse.
std::vector<std::uint8_t> WordSwap(std::span<const std::uint8_t> bytes);

// In place, for buffers whose length is a multiple of 4 (a trailing partial
// group is left untouched).
void WordSwapInPlace(std::span<std::uint8_t> bytes);

// The byte order a file's name calls for: its extension (the text after the
// last dot of the last path component, ASCII lower-cased) "vmu" or "bin"
// gives raw order; any other extension, or none, gives device order.
ImageOrder ImageOrderForPath(std::string_view path);

// The extension as ImageOrderForPath sees it, not lower-cased; empty when
// the last path component has no dot.
std::string_view PathExtension(std::string_view path);
