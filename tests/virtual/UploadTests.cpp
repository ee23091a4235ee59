// The adapter's side of a block upload: blocks sent right are stored and
// accepted; anything else is rejected and stores nothing.

#include "VirtualAdapterTestSupport.h"
#include "virtual/VirtualAdapter.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr std::array<std::uint8_t, 2> kAccepted{kReportMarker, CodeByte(ReportCode::UploadAccepted)};
constexpr std::array<std::uint8_t, 2> kRejected{kReportMarker, kVirtualUploadRejected};

struct StoredCase {
    const char* name;
    int page;
    int block;
    Block data;
};

// The blocks of the host's own upload edge cases: all zeros (every sum 0),
// byte i = i mod 256, and all 0xFF at the last page and block (the sum
// wraps).
TEST(VirtualAdapterUpload, StoresAndAcceptsABlockSentInOrder) {
    const StoredCase cases[] = {
        {"zeros at page 0 block 0", 0, 0, FilledBlock(0x00)},
        {"i mod 256 at page 3 block 17", 3, 17, PatternBlock(1, 0)},
        {"0xFF at page 9 block 255", 9, 255, FilledBlock(0xFF)},
        {"pattern at page 5 block 254", 5, 254, PatternBlock(7, 3)},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto adapter = VirtualAdapter::Create();
        LogRecorder log(*adapter);
        auto connection = adapter->Connect();

        SendAll(*connection, UploadChunks(c.page, c.block, c.data));

        ReadStatus last{};
        EXPECT_EQ(MarkersAndCodes(DrainReplies(*connection, &last)), (std::vector{kAccepted}));
        EXPECT_EQ(last, ReadStatus::TimedOut);
        VmuImage expected = BlankImage();
        std::copy(c.data.begin(), c.data.end(), expected.begin() + c.block * static_cast<int>(kBlockSize));
        EXPECT_EQ(adapter->Page(c.page), expected);
        EXPECT_TRUE(log.Contains("upload page " + std::to_string(c.page) + " block " + std::to_string(c.block) + " accepted"));
    }
}

struct RejectedCase {
    const char* name;
    // Turns the correct chunks of page 2 block 40 into what the host sends.
    std::function<void(std::vector<HidReport>&)> spoil;
    const char* logged;
};

TEST(VirtualAdapterUpload, RejectsABlockSentWrongAndStoresNothing) {
    const RejectedCase cases[] = {
        {"chunk 8 carries the sum plus one", [](std::vector<HidReport>& chunks) { chunks[8].bytes[kArgumentAOffset] ^= 0x01; },
         "upload page 2 block 40 rejected: checksum"},
        {"payload of chunk 0 changed after the sums were made", [](std::vector<HidReport>& chunks) { chunks[0].Payload()[5] ^= 0xFF; }, "rejected: checksum"},
        {"chunks 3 and 4 swapped", [](std::vector<HidReport>& chunks) { std::swap(chunks[3], chunks[4]); }, "rejected: chunk 4 arrived where chunk 3 was due"},
        {"chunk 5 sent twice in place of chunk 6", [](std::vector<HidReport>& chunks) { chunks[6] = chunks[5]; },
         "rejected: chunk 5 arrived where chunk 6 was due"},
        {"chunk 0 missing", [](std::vector<HidReport>& chunks) { chunks.erase(chunks.begin()); }, "upload rejected: chunk 1 arrived without chunk 0"},
        {"page 10 does not exist", [](std::vector<HidReport>& chunks) { chunks[0].bytes[kArgumentAOffset] = 10; },
         "upload page 10 block 40 rejected: no such page"},
    };
    const Block data = PatternBlock(3, 1);
    for (const RejectedCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto adapter = VirtualAdapter::Create();
        LogRecorder log(*adapter);
        auto connection = adapter->Connect();
        std::vector<HidReport> chunks = UploadChunks(2, 40, data);
        c.spoil(chunks);

        SendAll(*connection, chunks);

        // One verdict, however many chunks came after the fault.
        EXPECT_EQ(MarkersAndCodes(DrainReplies(*connection)), (std::vector{kRejected}));
        for (int page = 0; page < kPageCount; ++page)
            EXPECT_EQ(adapter->Page(page), BlankImage()) << "page " << page;
        EXPECT_TRUE(log.Contains(c.logged));

        // The connection is ready for the next block.
        SendAll(*connection, UploadChunks(2, 40, data));
        EXPECT_EQ(MarkersAndCodes(DrainReplies(*connection)), (std::vector{kAccepted}));
        EXPECT_EQ(BlockOf(adapter->Page(2), 40), data);
    }
}

// A host that gave up on a block in the middle starts the next with chunk 0:
// the unfinished block is dropped without a reply, the new one counts.
TEST(VirtualAdapterUpload, ChunkZeroInTheMiddleOfABlockStartsAfresh) {
    auto adapter = VirtualAdapter::Create();
    LogRecorder log(*adapter);
    auto connection = adapter->Connect();
    const std::vector<HidReport> abandoned = UploadChunks(1, 7, FilledBlock(0x11));

    SendAll(*connection, std::vector<HidReport>(abandoned.begin(), abandoned.begin() + 5));
    SendAll(*connection, UploadChunks(1, 8, FilledBlock(0x22)));

    EXPECT_EQ(MarkersAndCodes(DrainReplies(*connection)), (std::vector{kAccepted}));
    EXPECT_EQ(BlockOf(adapter->Page(1), 7), FilledBlock(0xFF));
    EXPECT_EQ(BlockOf(adapter->Page(1), 8), FilledBlock(0x22));
    EXPECT_TRUE(log.Contains("upload page 1 block 7 dropped after chunk 4"));
}

}  // namespace
