// The report frame and the block checksum: exact bytes of every report the
// system builds. Fixture origins: the protocol's known-answer vectors (the i-mod-256,
// all-0xFF and all-zero blocks, the page 9 / block 255 request) and its frame
// tables. The all-0xFF block's chunks 2 to 7 (0xB34C ... 0xDE20) are worked
// out by hand: chunk k carries (k + 1) * 60 * 0xFF mod 65536.

#include "link/HidReport.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

std::span<const std::uint8_t> ChunkOf(const Block& block, int chunk) {
    // Offsets and lengths come from the header functions. The tests here feed 60 bytes to chunks 0
    // and 1 and 32 bytes to chunk 8.
    return std::span<const std::uint8_t>(block).subspan(ChunkOffsetInBlock(chunk), ChunkDataSize(chunk));
}

// The nine upload chunks of a block, built the way the sender does: the
// chunk's data is added to the running sum, then the chunk is built.
std::vector<HidReport> UploadChunks(const Block& block, int page, int blockNumber) {
    std::vector<HidReport> chunks;
    std::uint16_t sum = 0;
    // The running sum takes in the chunk's own data before that chunk is built. So the value a
    // chunk carries already includes it: chunk 1 carries the sum of chunks 0 and 1.
    for (int chunk = 0; chunk < kChunksPerBlock; ++chunk) {
        sum = BlockChecksum(sum, ChunkOf(block, chunk));
        chunks.push_back(MakeUploadChunk(chunk, page, blockNumber, sum, ChunkOf(block, chunk)));
    }
    return chunks;
}

HidReport Header(std::uint8_t code, std::uint8_t a, std::uint8_t b) {
    // The rest of the 65-byte report is as a default HidReport leaves it. MakeUploadChunk's zero
    // tail shows those bytes compare equal to the built reports.
    HidReport report;
    report.bytes[1] = 0xF0;
    report.bytes[2] = code;
    report.bytes[3] = a;
    report.bytes[4] = b;
    return report;
}

struct ChecksumCase {
    std::string name;
    Block block;
    // Chunk 0 is absent from this list because it carries the page and block instead of a sum.
    std::array<std::uint16_t, 8> carried;  // chunks 1 to 8
};

class CarriedChecksum : public testing::TestWithParam<ChecksumCase> {};

TEST_P(CarriedChecksum, ChunksOneToEightCarryTheRunningSumLowByteFirst) {
    const ChecksumCase& c = GetParam();
    std::vector<HidReport> chunks = UploadChunks(c.block, 0, 0);
    for (int chunk = 1; chunk < kChunksPerBlock; ++chunk) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        std::uint16_t expected = c.carried[static_cast<std::size_t>(chunk - 1)];
        // The sum goes into bytes 3 and 4, low byte first. For the all-0xFF block, chunk 1 carries
        // 120 * 0xFF = 30600 = 0x7788. Chunk 8 covers all 512 bytes: 512 * 0xFF = 130560, and mod
        // 65536 that is 0xFE00.
        EXPECT_EQ(chunks[static_cast<std::size_t>(chunk)].bytes[3], expected & 0xFF);
        EXPECT_EQ(chunks[static_cast<std::size_t>(chunk)].bytes[4], expected >> 8);
    }
}

INSTANTIATE_TEST_SUITE_P(HidReport, CarriedChecksum,
                         testing::Values(ChecksumCase{"IndexMod256", PatternBlock(1, 0), {0x1BE4, 0x3EEE, 0x7008, 0x8332, 0x946C, 0xB3B6, 0xE110, 0xFF00}},
                                         ChecksumCase{"AllFF", FilledBlock(0xFF), {0x7788, 0xB34C, 0xEF10, 0x2AD4, 0x6698, 0xA25C, 0xDE20, 0xFE00}},
                                         ChecksumCase{"AllZero", FilledBlock(0x00), {0, 0, 0, 0, 0, 0, 0, 0}}),
                         [](const testing::TestParamInfo<ChecksumCase>& param) { return param.param.name; });

TEST(BlockChecksum, SumsUnsignedBytesAndWrapsModulo65536) {
    struct Case {
        std::uint16_t running;
        std::vector<std::uint8_t> bytes;
        std::uint16_t expected;
    };
    // 0xFF adds 255, not -1. Sums wrap modulo 65536: 0xFFFF + 1 = 0, and 0xFFF0 + 0x20 = 0x10010,
    // which gives 0x0010.
    const std::vector<Case> cases = {
        {0, {}, 0},
        {0, {0xFF}, 0x00FF},  // unsigned, not -1
        {0xFFFF, {0x01}, 0x0000},
        {0xFFF0, {0x20, 0x00}, 0x0010},
        {0x1234, {1, 2, 3}, 0x123A},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlockChecksum(c.running, c.bytes), c.expected);
}

TEST(BlockChecksum, SumAfterChunkZeroOfIndexBlockIs06EA) {
    Block block = PatternBlock(1, 0);
    // Bytes 0 to 59 of the i-mod-256 block sum to 1770, which is 0x06EA.
    EXPECT_EQ(BlockChecksum(0, ChunkOf(block, 0)), 0x06EA);
}

TEST(BlockChecksum, SixtyOnesThenSixtyFFsGive3C00) {
    std::array<std::uint8_t, 60> ones;
    std::array<std::uint8_t, 60> ffs;
    ones.fill(0x01);
    ffs.fill(0xFF);
    // 60 * 1 + 60 * 255 = 60 * 256 = 15360 = 0x3C00, so byte 3 holds 0x00 and byte 4 holds 0x3C.
    std::uint16_t sum = BlockChecksum(BlockChecksum(0, ones), ffs);
    HidReport chunk1 = MakeUploadChunk(1, 0, 0, sum, ffs);
    EXPECT_EQ(chunk1.bytes[3], 0x00);
    EXPECT_EQ(chunk1.bytes[4], 0x3C);
}

TEST(MakeUploadChunk, ChunksOfPage9Block255HaveExactBytes) {
    Block block = PatternBlock(1, 0);
    std::vector<HidReport> chunks = UploadChunks(block, 9, 255);
    const std::array<std::uint16_t, 8> carried = {0x1BE4, 0x3EEE, 0x7008, 0x8332, 0x946C, 0xB3B6, 0xE110, 0xFF00};
    for (int chunk = 0; chunk < kChunksPerBlock; ++chunk) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        // Chunk 0's header is F0 00 09 FF: code 0, page 9, block 255. Chunks 1 to 8 use their own
        // number as the code, followed by the carried sum. Every chunk's data starts at byte 5.
        HidReport expected = chunk == 0 ? Header(0x00, 0x09, 0xFF)
                                        : Header(static_cast<std::uint8_t>(chunk), carried[static_cast<std::size_t>(chunk - 1)] & 0xFF,
                                                 carried[static_cast<std::size_t>(chunk - 1)] >> 8);
        std::span<const std::uint8_t> data = ChunkOf(block, chunk);
        std::copy(data.begin(), data.end(), expected.bytes.begin() + 5);
        EXPECT_EQ(chunks[static_cast<std::size_t>(chunk)], expected);
    }
}

TEST(MakeUploadChunk, LastChunkIsZeroFilledAfterItsThirtyTwoBytes) {
    std::array<std::uint8_t, 32> data;
    data.fill(0xAB);
    HidReport chunk8 = MakeUploadChunk(8, 3, 7, 0x1234, data);
    EXPECT_EQ(chunk8.bytes[2], 0x08);
    EXPECT_EQ(chunk8.bytes[3], 0x34);
    EXPECT_EQ(chunk8.bytes[4], 0x12);
    // The 32 data bytes fill bytes 5 to 36. Bytes 37 to 64 of the 65-byte report stay zero.
    for (std::size_t i = 5; i <= 36; ++i)
        EXPECT_EQ(chunk8.bytes[i], 0xAB) << "byte " << i;
    for (std::size_t i = 37; i <= 64; ++i)
        EXPECT_EQ(chunk8.bytes[i], 0x00) << "byte " << i;
}

TEST(MakeUploadChunk, ChunkZeroSendsLowBytesOfPageAndBlockNotTheSum) {
    std::array<std::uint8_t, 60> data{};
    // Page 0x109 is sent as 0x09 and block 0x1FE as 0xFE. The sum 0xBEEF does not appear at all in
    // chunk 0.
    HidReport chunk0 = MakeUploadChunk(0, 0x109, 0x1FE, 0xBEEF, data);
    EXPECT_EQ(chunk0, Header(0x00, 0x09, 0xFE));
}

TEST(MakeDownloadReports, ExactBytes) {
    struct Case {
        HidReport built;
        HidReport expected;
    };
    // Download requests use code 0x80 and block-done reports use 0x89. Both carry only the low 8
    // bits of page and block, so page 0x103 becomes 0x03 and block 17 becomes 0x11.
    const std::vector<Case> cases = {
        {MakeDownloadRequest(9, 255), Header(0x80, 0x09, 0xFF)},                                                                   // 00 F0 80 09 FF + 60 zeros
        {MakeDownloadRequest(0, 0), Header(0x80, 0x00, 0x00)},     {MakeDownloadRequest(0x103, 0x100), Header(0x80, 0x03, 0x00)},  // low 8 bits only
        {MakeDownloadBlockDone(9, 255), Header(0x89, 0x09, 0xFF)}, {MakeDownloadBlockDone(4, 17), Header(0x89, 0x04, 0x11)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.built, c.expected);
}

}  // namespace
