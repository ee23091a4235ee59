// AdapterSlot (the one long-lived adapter handle) and ReportChannel (one
// report per call). Fixture origin: a recording fake device of this file;
// the rules are those of src/link/AdapterSlot.h and ReportChannel.h.

#include "link/AdapterSlot.h"
#include "link/ReportChannel.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;

class RecordingDevice : public HidDevice {
public:
    // Each written report is kept for later comparison, and every write reports success.
    bool Write(const HidReport& report) override {
        written.push_back(report);
        return true;
    }
    ReadStatus Read(HidReport& into, std::chrono::milliseconds timeout) override {
        lastTimeout = timeout;
        // A failed read fills the buffer with 0xEE. ReadWithoutAReportLeavesRxUntouched relies on
        // this to show that the channel does not hand the caller's report straight to the device.
        if (readStatus == ReadStatus::Received)
            into = toDeliver;
        else
            into.bytes.fill(0xEE);  // a device may scribble on its buffer when a read fails
        return readStatus;
    }
    void Close() override { ++closeCount; }

    std::vector<HidReport> written;
    ReadStatus readStatus = ReadStatus::Received;
    HidReport toDeliver;
    std::optional<std::chrono::milliseconds> lastTimeout;
    // This counts Close calls, so the tests can require exactly one close per handle.
    std::atomic<int> closeCount{0};
};

TEST(AdapterSlot, StoringANewHandleClosesTheOldOneOnly) {
    AdapterSlot slot;
    auto first = std::make_shared<RecordingDevice>();
    auto second = std::make_shared<RecordingDevice>();
    slot.Store(first);
    EXPECT_TRUE(slot.Held());
    EXPECT_EQ(slot.Get(), first);
    // Storing a different handle closes the previous one exactly once and leaves the new one open.
    slot.Store(second);
    EXPECT_EQ(first->closeCount, 1);
    EXPECT_EQ(second->closeCount, 0);
    EXPECT_EQ(slot.Get(), second);
}

TEST(AdapterSlot, StoringTheSameHandleAgainKeepsItOpen) {
    AdapterSlot slot;
    auto device = std::make_shared<RecordingDevice>();
    slot.Store(device);
    // Storing the same pointer again must not close it, so Store compares the handles before
    // closing the old one.
    slot.Store(device);
    EXPECT_EQ(device->closeCount, 0);
}

TEST(AdapterSlot, ClearClosesAndEmpties) {
    AdapterSlot slot;
    auto device = std::make_shared<RecordingDevice>();
    slot.Store(device);
    slot.Clear();
    EXPECT_EQ(device->closeCount, 1);
    EXPECT_FALSE(slot.Held());
    EXPECT_EQ(slot.Get(), nullptr);
    // A second Clear on an empty slot must leave the count at one.
    slot.Clear();  // nothing held: nothing more to close
    EXPECT_EQ(device->closeCount, 1);
}

TEST(AdapterSlot, DestructionClosesTheHandleHeld) {
    auto device = std::make_shared<RecordingDevice>();
    {
        AdapterSlot slot;
        slot.Store(device);
    }
    // The slot's destructor closes the handle it still holds.
    EXPECT_EQ(device->closeCount, 1);
}

TEST(ReportChannel, WriteSendsTheReportUnchanged) {
    RecordingDevice device;
    ReportChannel channel(device);
    channel.WriteReport(Numbered(1));
    ASSERT_EQ(device.written.size(), 1u);
    EXPECT_EQ(device.written[0], Numbered(1));
}

TEST(ReportChannel, ReceivedReportIsCopiedWhole) {
    RecordingDevice device;
    device.toDeliver = Numbered(7);
    ReportChannel channel(device);
    HidReport rx;
    EXPECT_EQ(channel.ReadReport(rx, 250ms), ReadStatus::Received);
    EXPECT_EQ(rx, Numbered(7));
    // The timeout passes through to the device unchanged.
    EXPECT_EQ(device.lastTimeout, 250ms);
}

TEST(ReportChannel, ReadWithoutAReportLeavesRxUntouched) {
    // For every status other than Received, the device scribbles 0xEE. rx still equals its earlier
    // content, so the channel copies into the caller's report only on Received.
    for (ReadStatus status : {ReadStatus::Failed, ReadStatus::TimedOut, ReadStatus::Closed}) {
        RecordingDevice device;
        device.readStatus = status;
        ReportChannel channel(device);
        HidReport rx = Numbered(40);
        EXPECT_EQ(channel.ReadReport(rx, 10ms), status);
        EXPECT_EQ(rx, Numbered(40));
    }
}

}  // namespace
