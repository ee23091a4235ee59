/*
 * Builds, once and on first use, the image of a freshly formatted VMU and hands it out as a
 * read-only span. BuildTemplate lays the image out in raw order: unused blocks filled with 0xFF,
 * the two-block icon file ICONDATA_VMS, one directory entry, the FAT and the root block. Each of
 * these is written by its own Build function through the little-endian Put helpers. Only after
 * every field is in place is the whole image word-swapped once into device order; a field written
 * after the swap would land in the wrong byte order.
 */
#include "image/FormatTemplate.h"

#include "image/FormatTemplateIcon.h"
#include "image/VmuImage.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

// The template is assembled once, in raw order (the VMU's own layout, every
// 16- and 32-bit value little-endian), from the field tables of the
// formatted layout, and then word-swapped into device order, the order it
// is sent in.

namespace {

// Block map.
constexpr int kIconLastBlock = 238;   // icon file bytes 0x200-0x3FF
// The icon file's chain runs from 239 down to 238, so its first block has the higher number; the
// directory likewise starts at 253 and runs down to 241.
constexpr int kIconFirstBlock = 239;  // icon file bytes 0x000-0x1FF
constexpr int kGapBlock = 240;        // between the user area and the directory; free
constexpr int kDirectoryLastBlock = 241;
constexpr int kDirectoryFirstBlock = 253;
constexpr int kDirectoryBlockCount = 13;
constexpr int kFatBlock = 254;
constexpr int kRootBlock = 255;
constexpr int kUserBlockCount = 240;  // blocks 0 to 239
constexpr int kIconFileBlockCount = 2;
// Initial's region, blocks 238 onwards, therefore begins at the icon file and takes in the gap,
// directory, FAT and root: 255 - 238 + 1 = 18 blocks.
static_assert(kIconLastBlock == kFormatFirstBlock);
static_assert(kDirectoryFirstBlock - kDirectoryLastBlock + 1 == kDirectoryBlockCount);
static_assert(kRootBlock - kFormatFirstBlock + 1 == kFormatBlockCount);

constexpr std::uint8_t kUnusedByte = 0xFF;  // blocks 0-237 and 240

// FAT entries.
constexpr std::uint16_t kFatFree = 0xFFFC;
// A FAT entry holds either the next block of a file's chain, this end marker, or kFatFree.
constexpr std::uint16_t kFatChainEnd = 0xFFFA;

// Root block (block 255) offsets.
constexpr std::size_t kRootFormattedMark = 0x000;  // 16 bytes of 0x55
constexpr std::uint8_t kFormattedMarkByte = 0x55;
constexpr std::size_t kFormattedMarkSize = 16;
// The custom colour flag is at 0x10, then blue, green, red and alpha at 0x11 to 0x14; every 16-bit
// root field is written little-endian by PutU16.
constexpr std::size_t kRootUseCustomColour = 0x010;
constexpr std::size_t kRootColourBlue = 0x011;
constexpr std::size_t kRootColourGreen = 0x012;
constexpr std::size_t kRootColourRed = 0x013;
constexpr std::size_t kRootColourAlpha = 0x014;
constexpr std::size_t kRootTimeStamp = 0x030;
// Fields 40, 44 and 52 are named by offset only; BuildRootBlock writes 255, 255 and 31 into them.
constexpr std::size_t kRootField40 = 0x040;
constexpr std::size_t kRootField44 = 0x044;
constexpr std::size_t kRootFatBlock = 0x046;
constexpr std::size_t kRootFatSize = 0x048;
constexpr std::size_t kRootDirectoryBlock = 0x04A;
constexpr std::size_t kRootDirectorySize = 0x04C;
constexpr std::size_t kRootIconShape = 0x04E;
constexpr std::size_t kRootUserBlocks = 0x050;
constexpr std::size_t kRootField52 = 0x052;

// 1999-10-27 04:54:52, a Wednesday: century, year, month, day, hour,
// minute, second, day of the week (0 = Monday), BCD.
constexpr std::array<std::uint8_t, 8> kRootTime = {0x19, 0x99, 0x10, 0x27, 0x04, 0x54, 0x52, 0x02};

// Directory entry (first entry of block 253) offsets.
constexpr std::size_t kEntryFileType = 0x00;
constexpr std::size_t kEntryCopyFlag = 0x01;
constexpr std::size_t kEntryFirstBlock = 0x02;
constexpr std::size_t kEntryName = 0x04;
constexpr std::size_t kEntryTimeStamp = 0x10;
constexpr std::size_t kEntrySizeInBlocks = 0x18;
constexpr std::size_t kEntryHeaderOffset = 0x1A;
constexpr std::uint8_t kFileTypeData = 0x33;
constexpr std::uint8_t kCopyAllowed = 0x00;
constexpr std::string_view kIconFileName = "ICONDATA_VMS";
// 1998-12-12 00:00:00, a Saturday.
constexpr std::array<std::uint8_t, 8> kEntryTime = {0x19, 0x98, 0x12, 0x12, 0x00, 0x00, 0x00, 0x05};

// Icon file ICONDATA_VMS offsets.
constexpr std::size_t kIconFileSize = 1024;
constexpr std::size_t kIconDescription = 0x000;
constexpr std::string_view kIconDescriptionText = "DRASK 240       ";  // 16 bytes
// The two 32-bit offset fields point at the monochrome icon (0x20) and at the palette (0xA0),
// which the colour pixels follow at 0xC0.
constexpr std::size_t kIconMonoOffsetField = 0x010;
constexpr std::size_t kIconColourOffsetField = 0x014;
constexpr std::size_t kIconMono = 0x020;
constexpr std::size_t kIconPalette = 0x0A0;
constexpr std::size_t kIconColour = 0x0C0;
constexpr std::size_t kIconFiller = 0x2C0;
constexpr std::uint8_t kIconFillerByte = 0x1A;
static_assert(kIconDescriptionText.size() == 16);
// These asserts tie the offsets to the icon sizes: 0x20 + 128 = 0xA0, 0xA0 + 32 = 0xC0, 0xC0 + 512
// = 0x2C0, and 1024 bytes fill exactly two blocks, so kBlockSize is 512.
static_assert(kIconMono + kIconMonoSize == kIconPalette);
static_assert(kIconPalette + kIconPaletteSize == kIconColour);
static_assert(kIconColour + kIconColourSize == kIconFiller);
static_assert(kIconFileSize == kIconFileBlockCount * kBlockSize);

// Writes the low byte first, so 0xFFFC becomes FC FF; the offset and the byte after it must lie
// inside bytes.
void PutU16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Four bytes, least significant first: 0xA0 becomes A0 00 00 00.
void PutU32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

// Copies with no size check of its own; offset plus the length of value must not exceed the size
// of bytes.
void PutBytes(std::span<std::uint8_t> bytes, std::size_t offset, std::span<const std::uint8_t> value) {
    std::copy(value.begin(), value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Writes each character as its byte value and adds no terminator, so ICONDATA_VMS fills exactly
// the 12 name bytes from 0x04 to 0x0F.
void PutText(std::span<std::uint8_t> bytes, std::size_t offset, std::string_view text) {
    std::transform(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset), [](char c) { return static_cast<std::uint8_t>(c); });
}

void BuildRootBlock(std::span<std::uint8_t> root) {
    // Every root byte not written below stays zero from the image's initialisation.
    std::fill_n(root.begin() + kRootFormattedMark, kFormattedMarkSize, kFormattedMarkByte);
    root[kRootUseCustomColour] = 0x01;
    root[kRootColourBlue] = 0xFF;
    root[kRootColourGreen] = 0x3F;
    root[kRootColourRed] = 0x5F;
    root[kRootColourAlpha] = 0xFF;
    PutBytes(root, kRootTimeStamp, kRootTime);
    PutU16(root, kRootField40, 255);
    PutU16(root, kRootField44, 255);
    // Points at the FAT block (254), one block long, and at the directory's first block (253) with
    // its 13 blocks.
    PutU16(root, kRootFatBlock, kFatBlock);
    PutU16(root, kRootFatSize, 1);
    PutU16(root, kRootDirectoryBlock, kDirectoryFirstBlock);
    PutU16(root, kRootDirectorySize, kDirectoryBlockCount);
    PutU16(root, kRootIconShape, 8);
    PutU16(root, kRootUserBlocks, kUserBlockCount);
    PutU16(root, kRootField52, 31);
}

void BuildFat(std::span<std::uint8_t> fat) {
    // Entry n sits at byte 2n, so block 254's entry is at bytes 508 and 509.
    auto entry = [&](int block, std::uint16_t value) { PutU16(fat, 2 * static_cast<std::size_t>(block), value); };
    // Every entry starts free and only the used chains are overwritten afterwards, so the free
    // blocks need no entry of their own.
    for (int block = 0; block < kBlockCount; ++block)
        entry(block, kFatFree);  // 0-237 and 240 stay free
    entry(kIconLastBlock, kFatChainEnd);
    // Icon chain: 239 points to 238, which ends it; this matches the directory entry's first
    // block, 239.
    entry(kIconFirstBlock, kIconLastBlock);
    entry(kDirectoryLastBlock, kFatChainEnd);
    // Each directory block points to the one below it, 253 to 252 and so on down to 242 to 241, so
    // reading from 253 visits all 13 blocks.
    for (int block = kDirectoryLastBlock + 1; block <= kDirectoryFirstBlock; ++block)
        entry(block, static_cast<std::uint16_t>(block - 1));
    entry(kFatBlock, kFatChainEnd);
    entry(kRootBlock, kFatChainEnd);
}

// Writes the single directory entry at the start of block 253: a data file of two blocks starting
// at block 239, with header offset 0.
void BuildDirectoryEntry(std::span<std::uint8_t> entry) {
    entry[kEntryFileType] = kFileTypeData;
    entry[kEntryCopyFlag] = kCopyAllowed;
    PutU16(entry, kEntryFirstBlock, kIconFirstBlock);
    PutText(entry, kEntryName, kIconFileName);
    PutBytes(entry, kEntryTimeStamp, kEntryTime);
    PutU16(entry, kEntrySizeInBlocks, kIconFileBlockCount);
    PutU16(entry, kEntryHeaderOffset, 0);
}

std::array<std::uint8_t, kIconFileSize> BuildIconFile() {
    // Value-initialised, so bytes 0x18 to 0x1F, between the offset fields and the monochrome icon,
    // stay zero.
    std::array<std::uint8_t, kIconFileSize> file{};
    PutText(file, kIconDescription, kIconDescriptionText);
    PutU32(file, kIconMonoOffsetField, kIconMono);
    PutU32(file, kIconColourOffsetField, kIconPalette);  // the colour icon's palette comes first, then its pixels
    PutBytes(file, kIconMono, IconMonochromeBytes());
    PutBytes(file, kIconPalette, IconPaletteBytes());
    PutBytes(file, kIconColour, IconColourBytes());
    // Fills from 0x2C0 to the end, 320 bytes of 0x1A.
    std::fill(file.begin() + kIconFiller, file.end(), kIconFillerByte);
    return file;
}

VmuImage BuildTemplate() {
    // Blocks below 238 and block 240 are filled with 0xFF; blocks 241 to 252 and the rest of block
    // 253 keep zero.
    VmuImage image{};  // every byte not set below is 0x00
    // Stops before block 238, where the icon file starts.
    for (int block = 0; block < kIconLastBlock; ++block)
        std::ranges::fill(ImageBlock(image, block), kUnusedByte);
    std::ranges::fill(ImageBlock(image, kGapBlock), kUnusedByte);

    std::array<std::uint8_t, kIconFileSize> icon = BuildIconFile();
    // The icon file's first 512 bytes go to block 239 and the next 512 to block 238, following the
    // chain order 239 then 238.
    PutBytes(ImageBlock(image, kIconFirstBlock), 0, std::span(icon).first(kBlockSize));
    PutBytes(ImageBlock(image, kIconLastBlock), 0, std::span(icon).subspan(kBlockSize));

    BuildDirectoryEntry(ImageBlock(image, kDirectoryFirstBlock));  // other entries and blocks 241-252 stay zero
    BuildFat(ImageBlock(image, kFatBlock));
    BuildRootBlock(ImageBlock(image, kRootBlock));

    // Swapping last lets every builder above work in raw order; swapping a second time would
    // restore raw order.
    WordSwapInPlace(image);  // raw order -> device order
    return image;
}

}  // namespace

std::span<const std::uint8_t> FormatTemplate() {
    // Built on the first call and kept for the program's life; the language makes that
    // initialisation happen once even with concurrent callers, and every call returns a span over
    // the same bytes.
    static const VmuImage image = BuildTemplate();
    return image;
}
