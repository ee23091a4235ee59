// The built-in format template, field by field. Fixture origins: every
// expected value is copied from the layout tables and worked examples of a freshly
// formatted VMU
// (block map, root block, FAT, directory entry, icon file); the icon picture
// itself is ours, so only its rules are checked (opaque palette, white
// background entry 8, monochrome icon = silhouette of the colour icon).

#include "image/FormatTemplate.h"
#include "image/VmuImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Raw order: the VMU's own layout, in which the layout tables are written.
const Bytes& Raw() {
    // WordSwap reverses each whole group of four bytes, so swapping the stored template gives the
    // raw layout that the tables describe. It is a function-local static, so the swap runs once
    // and every helper reads the same copy.
    static const Bytes raw = WordSwap(FormatTemplate());
    return raw;
}

Bytes RawBlock(int block) {
    // The block starts at block * kBlockSize. With 512-byte blocks, block 255 starts at 130560.
    // The cast keeps the product in the iterator's signed difference type.
    auto start = Raw().begin() + block * static_cast<std::ptrdiff_t>(kBlockSize);
    return Bytes(start, start + static_cast<std::ptrdiff_t>(kBlockSize));
}

Bytes StoredBlock(int block) {
    // Unlike RawBlock, this slices the template exactly as it is stored, with no swap. Tests of
    // the stored form itself use it.
    std::span<const std::uint8_t> stored = FormatTemplate().subspan(static_cast<std::size_t>(block) * kBlockSize, kBlockSize);
    return Bytes(stored.begin(), stored.end());
}

// Little-endian: the low byte comes first. Bytes FC FF at the offset read as 0xFFFC. U32 joins two
// of these, low half first.
unsigned U16(const Bytes& bytes, std::size_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8;
}
unsigned U32(const Bytes& bytes, std::size_t offset) {
    return U16(bytes, offset) | U16(bytes, offset + 2) << 16;
}

// Overwrites in place with no bounds check, so offset plus value size must not pass the end of
// bytes. Put16 writes low byte then high byte, matching U16.
void Put(Bytes& bytes, std::size_t offset, const Bytes& value) {
    std::copy(value.begin(), value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}
void Put16(Bytes& bytes, std::size_t offset, unsigned value) {
    Put(bytes, offset, {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)});
}
Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The icon file ICONDATA_VMS: 239 holds file bytes 0x000-0x1FF, 238 the rest.
Bytes IconFile() {
    // Block 239 comes first because the FAT chain for this file runs 239 then 238, as
    // FatChainsAndCounts checks. The joined file is 1024 bytes.
    Bytes file = RawBlock(239);
    Bytes second = RawBlock(238);
    file.insert(file.end(), second.begin(), second.end());
    return file;
}

TEST(FormatTemplate, IsOneImageOf131072Bytes) {
    EXPECT_EQ(FormatTemplate().size(), 131072u);
    // Equal data pointers show that each call returns a view of the same storage rather than a
    // fresh build.
    EXPECT_EQ(FormatTemplate().data(), FormatTemplate().data());  // assembled once
    // The format covers 18 blocks starting at 238, which is blocks 238 to 255.
    EXPECT_EQ(kFormatFirstBlock, 238);
    EXPECT_EQ(kFormatBlockCount, 18);
}

TEST(FormatTemplate, BlockMapFillers) {
    struct Range {
        int first;
        int last;
        std::uint8_t value;
    };
    // Blocks 238, 239 and 253 to 255 hold content and are checked by the other tests. A block
    // filled with one byte value is the same in stored and raw order, because the swap only moves
    // bytes within groups of four.
    for (Range range : {Range{0, 237, 0xFF}, Range{240, 240, 0xFF}, Range{241, 252, 0x00}})
        for (int block = range.first; block <= range.last; ++block)
            EXPECT_EQ(StoredBlock(block), Bytes(kBlockSize, range.value)) << "block " << block;
}

TEST(FormatTemplate, RootBlockHoldsExactlyTheTableFields) {
    // Every byte not set by Put stays zero, so any extra non-zero field in block 255 makes the
    // whole-block comparison fail.
    Bytes expected(kBlockSize, 0x00);
    Put(expected, 0x000, Bytes(16, 0x55));
    Put(expected, 0x010, {0x01, 0xFF, 0x3F, 0x5F, 0xFF});
    Put(expected, 0x030, {0x19, 0x99, 0x10, 0x27, 0x04, 0x54, 0x52, 0x02});
    Put16(expected, 0x040, 255);
    Put16(expected, 0x044, 255);
    Put16(expected, 0x046, 254);
    Put16(expected, 0x048, 1);
    Put16(expected, 0x04A, 253);
    Put16(expected, 0x04C, 13);
    Put16(expected, 0x04E, 8);
    Put16(expected, 0x050, 240);
    Put16(expected, 0x052, 31);
    EXPECT_EQ(RawBlock(255), expected);
}

TEST(FormatTemplate, StoredFormIsTheWordSwapOfTheTables) {
    const Bytes root = RawBlock(255);
    // In raw order the block starts with sixteen 0x55 bytes and then 0x01 at offset 0x10.
    EXPECT_EQ(Bytes(root.begin(), root.begin() + 17), [] {
        Bytes b(16, 0x55);
        b.push_back(0x01);
        return b;
    }());

    const Bytes storedRoot = StoredBlock(255);
    // Raw bytes 0x10 to 0x17 are 01 FF 3F 5F and FF 00 00 00. Reversing each group of four gives
    // 5F 3F FF 01 and 00 00 00 FF. This puts raw 0x10's 0x01 at stored 0x13 and raw 0x13's 0x5F at
    // stored 0x10.
    EXPECT_EQ(Bytes(storedRoot.begin() + 0x10, storedRoot.begin() + 0x18), (Bytes{0x5F, 0x3F, 0xFF, 0x01, 0x00, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(storedRoot[0x010], 0x5F);
    EXPECT_EQ(storedRoot[0x013], 0x01);

    const Bytes storedFat = StoredBlock(254);
    // Raw FAT entries 0 and 1 are 0xFFFC, stored little-endian as FC FF FC FF. One group swap
    // turns that into FF FC FF FC.
    EXPECT_EQ(Bytes(storedFat.begin(), storedFat.begin() + 4), (Bytes{0xFF, 0xFC, 0xFF, 0xFC}));
}

TEST(FormatTemplate, FatEntriesFollowTheTable) {
    const Bytes fat = RawBlock(254);
    // The FAT has 256 16-bit entries, one per block at offset 2 * block. 0xFFFC is the filler
    // value and 0xFFFA ends a chain. Any other entry names the next block, for example 239 → 238
    // and 253 → 252 down to 242 → 241.
    for (int block = 0; block < 256; ++block) {
        unsigned expected = 0xFFFC;
        if (block == 238 || block == 241 || block == 254 || block == 255)
            expected = 0xFFFA;
        else if (block == 239)
            expected = 238;
        else if (block >= 242 && block <= 253)
            expected = static_cast<unsigned>(block - 1);
        EXPECT_EQ(U16(fat, 2 * static_cast<std::size_t>(block)), expected) << "block " << block;
    }
}

TEST(FormatTemplate, FatChainsAndCounts) {
    const Bytes fat = RawBlock(254);
    // The walk records each block and stops at the first 0xFFFA entry. The size bound stops it
    // after at most 257 steps, so a cycle in the table fails the comparison instead of looping
    // forever.
    auto follow = [&](unsigned start) {
        std::vector<unsigned> visited;
        for (unsigned block = start; visited.size() <= 256; block = U16(fat, 2 * block)) {
            visited.push_back(block);
            if (U16(fat, 2 * block) == 0xFFFA)
                break;
        }
        return visited;
    };
    struct Chain {
        unsigned start;
        std::vector<unsigned> blocks;
    };
    // These are the four chains: 239 then 238, 253 down to 241 (13 blocks), 254 alone, and 255
    // alone.
    const std::vector<Chain> chains = {
        {239, {239, 238}},
        {253, {253, 252, 251, 250, 249, 248, 247, 246, 245, 244, 243, 242, 241}},
        {254, {254}},
        {255, {255}},
    };
    for (const Chain& chain : chains)
        EXPECT_EQ(follow(chain.start), chain.blocks) << "from " << chain.start;

    // The three counts must add up to 256 entries. The 13 links are block 239 plus blocks 242 to
    // 253. The 4 ends are blocks 238, 241, 254 and 255.
    int free = 0, ends = 0, links = 0;
    for (std::size_t block = 0; block < 256; ++block) {
        unsigned entry = U16(fat, 2 * block);
        free += entry == 0xFFFC;
        ends += entry == 0xFFFA;
        links += entry < 256;
    }
    EXPECT_EQ(free, 239);
    EXPECT_EQ(ends, 4);
    EXPECT_EQ(links, 13);
}

TEST(FormatTemplate, DirectoryHoldsOnlyTheIconFileEntry) {
    // Block 253 holds a single 32-byte entry at offset 0 and zeros after it. Its block count of 2
    // at 0x18 matches the 239 → 238 chain, and its start block 239 matches that chain's head.
    Bytes expected(kBlockSize, 0x00);
    Put(expected, 0x00, {0x33, 0x00});
    Put16(expected, 0x02, 239);
    Put(expected, 0x04, Text("ICONDATA_VMS"));
    Put(expected, 0x10, {0x19, 0x98, 0x12, 0x12, 0x00, 0x00, 0x00, 0x05});
    Put16(expected, 0x18, 2);
    Put16(expected, 0x1A, 0);
    EXPECT_EQ(RawBlock(253), expected);

    // This reads the same fields back through the helpers, plus the 32-bit field at 0x1C, which
    // must be zero.
    const Bytes entry = RawBlock(253);
    EXPECT_EQ(entry[0x00], 0x33);
    EXPECT_EQ(U16(entry, 0x02), 239u);
    EXPECT_EQ(std::string(entry.begin() + 4, entry.begin() + 16), "ICONDATA_VMS");
    EXPECT_EQ(U16(entry, 0x18), 2u);
    EXPECT_EQ(U32(entry, 0x1C), 0u);
}

TEST(FormatTemplate, IconFileHeaderAndFiller) {
    const Bytes file = IconFile();
    EXPECT_EQ(std::string(file.begin(), file.begin() + 16), "DRASK 240       ");
    // The two header values 0x20 and 0xA0 match the offsets where the monochrome bitmap and the
    // palette are read in the tests below.
    EXPECT_EQ(U32(file, 0x010), 0x20u);
    EXPECT_EQ(U32(file, 0x014), 0xA0u);
    EXPECT_EQ(Bytes(file.begin() + 0x018, file.begin() + 0x020), Bytes(8, 0x00));
    // Offset 0x2C0 up to the end of the 1024-byte file is 320 bytes of 0x1A.
    EXPECT_EQ(Bytes(file.begin() + 0x2C0, file.end()), Bytes(320, 0x1A));
    // So the colour icon ends at block 238 offset 0x0BF and 0x1A follows.
    const Bytes block238 = RawBlock(238);
    // File offset 0x2C0 is 512 + 0x0C0, and the second half of the file comes from block 238, so
    // the filler starts at 0x0C0 there.
    EXPECT_EQ(Bytes(block238.begin() + 0x0C0, block238.end()), Bytes(kBlockSize - 0x0C0, 0x1A));
}

TEST(FormatTemplate, IconPaletteIsOpaqueWithWhiteBackgroundEntry8) {
    const Bytes file = IconFile();
    // The palette has 16 little-endian entries starting at 0x0A0. A top nibble of 0xF in every
    // entry is the opaque-palette rule from the header comment.
    for (std::size_t entry = 0; entry < 16; ++entry)
        EXPECT_EQ(U16(file, 0x0A0 + 2 * entry) >> 12, 0xFu) << "palette entry " << entry;
    EXPECT_EQ(U16(file, 0x0A0 + 2 * 8), 0xFFFFu);
}

TEST(FormatTemplate, MonochromeIconIsTheSilhouetteOfTheColourIcon) {
    const Bytes file = IconFile();
    std::set<unsigned> indices;
    int foreground = 0;
    for (std::size_t y = 0; y < 32; ++y) {
        for (std::size_t x = 0; x < 32; ++x) {
            // Colour pixels are 4 bits each, 16 bytes per row starting at 0x0C0, with the even x
            // in the high nibble. The monochrome bitmap is 4 bytes per row starting at 0x020, with
            // the leftmost pixel in bit 7. For example, pixel (9, 1) is the low nibble of byte
            // 0x0D4 and bit 6 of byte 0x025.
            std::uint8_t pair = file[0x0C0 + y * 16 + x / 2];
            unsigned index = x % 2 == 0 ? pair >> 4 : pair & 0x0F;
            bool monoSet = (file[0x020 + y * 4 + x / 8] >> (7 - x % 8)) & 1;
            // A monochrome pixel must be set exactly when its colour index is not the background
            // index 8.
            EXPECT_EQ(monoSet, index != 8) << "pixel " << x << "," << y;
            indices.insert(index);
            foreground += monoSet;
        }
    }
    // A picture, not a blank: background around it, several colours in it.
    EXPECT_GT(foreground, 100);
    EXPECT_LT(foreground, 32 * 32);
    EXPECT_TRUE(indices.contains(8));
    EXPECT_GE(indices.size(), 4u);
}

}  // namespace
