// UploadBlock against the in-process virtual adapter (virtual/). Fixture
// origins: the blocks are the i-mod-256 known-answer block and the format
// template's blocks 238-255; the faults are the virtual
// adapter's own (VirtualAdapterFaults). Real pauses and the real clock, with
// bounds shortened where a test ends by one.

#include "image/FormatTemplate.h"
#include "transfer/TransferState.h"
#include "transfer/UploadBlock.h"
#include "virtual/VirtualAdapter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// Uploads single blocks through UploadBlock to an in-process virtual adapter, then checks what the
// adapter's page holds, which reports it received and which faults make the call return false.
// IndexMod256Block builds the known-answer block, with byte i holding i % 256; byte 300, for
// example, holds 44. The fixture wraps UploadBlock with one adapter, its opened device, a
// TransferState and real timing. Because state.checksum carries over between calls, tests zero it
// before another block, and a test needing other faults builds its own adapter. Fault tests
// shorten the silence bound where waiting out silence is what ends them.
std::array<std::uint8_t, kBlockSize> IndexMod256Block() {
    std::array<std::uint8_t, kBlockSize> block;
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i % 256);
    return block;
}

class UploadBlockVirtual : public testing::Test {
protected:
    // Passes the fixture's state, device and timing, so a test names only page, block and data;
    // the returned bool is the verdict each test checks.
    bool Upload(int page, int block, std::span<const std::uint8_t, kBlockSize> data) { return UploadBlock(state, device.get(), page, block, data, timing); }

    std::shared_ptr<VirtualAdapter> adapter = VirtualAdapter::Create();
    HidDeviceHandle device = adapter->OpenDevice();
    TransferState state;
    TransferTiming timing = TransferTiming::Real();
};

TEST_F(UploadBlockVirtual, BlockIsStoredInThePageAndAccepted) {
    const auto data = IndexMod256Block();
    ASSERT_TRUE(Upload(9, 255, data));

    const VmuImage page = adapter->Page(9);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), ImageBlock(page, 255).begin()));
    // Block 255 is the page's last, so the bytes before 255 * kBlockSize cover blocks 0 to 254,
    // and all of them must still read 0xFF.
    EXPECT_TRUE(std::all_of(page.begin(), page.begin() + 255 * kBlockSize, [](std::uint8_t b) { return b == 0xFF; }));  // nothing else written
    const std::vector<ReceivedReport> received = adapter->Received();
    // The block travels as nine reports, and the adapter saw them in order: report n carries code
    // n, from 0 through 8.
    ASSERT_EQ(received.size(), 9u);
    for (std::size_t chunk = 0; chunk < received.size(); ++chunk)
        EXPECT_EQ(received[chunk].report.Code(), chunk);
}

TEST_F(UploadBlockVirtual, FormatTemplateBlocksLandInThePage) {
    // What Initial does for one page: blocks 238-255, checksum reset per block.
    const std::span<const std::uint8_t, kImageSize> image(FormatTemplate().data(), kImageSize);
    for (int block = kFormatFirstBlock; block < kFormatFirstBlock + kFormatBlockCount; ++block) {
        // UploadBlock leaves its running checksum in state, and the adapter rejects a block begun
        // with a nonzero one, as the checksum test below shows.
        state.checksum = 0;
        ASSERT_TRUE(Upload(3, block, ImageBlock(image, block))) << "block " << block;
    }
    const VmuImage page = adapter->Page(3);
    const std::size_t first = static_cast<std::size_t>(kFormatFirstBlock) * kBlockSize;
    // Only the bytes from block kFormatFirstBlock to the page's end are compared, since the
    // earlier blocks are not uploaded here.
    EXPECT_TRUE(std::equal(page.begin() + static_cast<std::ptrdiff_t>(first), page.end(), image.begin() + static_cast<std::ptrdiff_t>(first)));
}

TEST_F(UploadBlockVirtual, BusyStormBeforeTheVerdictIsAccepted) {
    VirtualAdapterFaults faults;
    // Five hundred busy replies before the verdict still end in acceptance, so the wait outlasts a
    // long run of busy replies.
    faults.busyBeforeVerdict = 500;
    adapter->SetFaults(faults);
    const auto data = IndexMod256Block();
    ASSERT_TRUE(Upload(2, 7, data));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), ImageBlock(adapter->Page(2), 7).begin()));
}

TEST_F(UploadBlockVirtual, ForeignVerdictsAreRejected) {
    struct Case {
        bool marker;  // a foreign marker, else a foreign code
        std::uint8_t value;
    };
    // Two foreign codes and one foreign marker, each injected at page 9, block 255, the block
    // being uploaded; every one must make the upload fail.
    for (Case c : {Case{false, 0x0B}, Case{false, 0x8F}, Case{true, 0x00}}) {
        // A fresh adapter for each case, so one case's fault cannot reach the next.
        auto faultyAdapter = VirtualAdapter::Create();
        VirtualAdapterFaults faults;
        faults.busyBeforeVerdict = 3;
        if (c.marker) {
            faults.foreignMarkerAt = FaultPoint{9, 255, 0};
            faults.foreignMarker = c.value;
        } else {
            faults.foreignCodeAt = FaultPoint{9, 255, 0};
            faults.foreignCode = c.value;
        }
        faultyAdapter->SetFaults(faults);
        HidDeviceHandle faultyDevice = faultyAdapter->OpenDevice();
        EXPECT_FALSE(UploadBlock(state, faultyDevice.get(), 9, 255, IndexMod256Block(), timing)) << (c.marker ? "marker " : "code ") << int{c.value};
        // A failed upload may leave a checksum behind; zeroing it keeps the next case from failing
        // for that reason instead of its own fault.
        state.checksum = 0;
    }
}

TEST_F(UploadBlockVirtual, ChecksumNotResetByTheCallerIsRejectedByTheAdapter) {
    state.checksum = 1;  // the caller must zero it before each block
    EXPECT_FALSE(Upload(0, 0, IndexMod256Block()));
}

TEST_F(UploadBlockVirtual, SilentAdapterEndsTheWait) {
    VirtualAdapterFaults faults;
    faults.silenceFrom = FaultPoint{-1, 5, 8};
    adapter->SetFaults(faults);
    // Shortened so that reaching the silence bound ends the test quickly.
    timing.bounds.silence = 150ms;
    EXPECT_FALSE(Upload(1, 5, IndexMod256Block()));
}

TEST_F(UploadBlockVirtual, UnpluggedAdapterEndsTheWait) {
    adapter->Unplug();
    timing.bounds.silence = 1000ms;
    // Silence is allowed 1000ms, so an end before 900ms leaves a 100ms margin that tells the two
    // ways of ending apart.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Upload(1, 5, IndexMod256Block()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);  // by failed reads or close, not by silence
}

}  // namespace
