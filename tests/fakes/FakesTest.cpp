// The parts of the fakes whose faults would hide faults of the code under
// test: waking a waiting read, running what other threads post, and firing
// timers in their order.

#include "fakes/FakeHidDevice.h"
#include "fakes/FakeWindowPort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(FakeHidDeviceTest, CloseAndUnplugEndAReadWaitingOnAnotherThread) {
    struct Case {
        const char* name;
        void (FakeHidDevice::*end)();
        ReadStatus expected;
    };
    // Each case pairs the member that ends the device with the status the waiting read must
    // return: Closed for Close, Failed for Unplug.
    for (const Case c : {Case{"close", &FakeHidDevice::Close, ReadStatus::Closed}, Case{"unplug", &FakeHidDevice::Unplug, ReadStatus::Failed}}) {
        SCOPED_TRACE(c.name);
        FakeHidDevice device("stick");
        std::atomic<ReadStatus> status{ReadStatus::Received};
        std::thread reader([&] {
            HidReport report;
            status = device.Read(report, 60s);  // far longer than the test's time-out
        });
        // Waits until the reader is inside Read. Its count is raised under the lock, which it
        // keeps until wait_for releases it. So the end call either comes before the wait, where
        // the predicate sees it, or wakes the wait. A lost wake-up would leave the read hanging
        // for 60 s.
        while (device.ReadCount() == 0)
            std::this_thread::yield();
        (device.*c.end)();
        reader.join();
        EXPECT_EQ(status.load(), c.expected);
        // Writes are refused after both Close and Unplug.
        EXPECT_FALSE(device.Write(HidReport{}));
    }
}

TEST(FakeHidDeviceTest, ScriptedReadsComeInOrderThenTimeOut) {
    FakeHidDevice device;
    HidReport first;
    first.bytes[2] = 0x0A;
    device.QueueRead(first);
    // A queued status is returned once with no report, so into keeps first. The third read finds
    // the script empty and times out after 1 ms.
    device.QueueReadStatus(ReadStatus::Failed);

    HidReport into;
    EXPECT_EQ(device.Read(into, 1ms), ReadStatus::Received);
    EXPECT_EQ(into, first);
    EXPECT_EQ(device.Read(into, 1ms), ReadStatus::Failed);
    EXPECT_EQ(device.Read(into, 1ms), ReadStatus::TimedOut);
}

TEST(FakeWindowPortTest, RunUntilRunsCallsPostedFromAnotherThreadAndTheirTimers) {
    FakeWindowPort port;
    std::vector<std::string> ran;  // touched only on this thread, by the calls
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            port.PostToWindowThread([&ran, i] { ran.push_back("post " + std::to_string(i)); });
        // Posted last, so the timer is started on the thread running RunUntil. FireTimers then
        // fires it without the 50 ms passing.
        port.PostToWindowThread([&] { port.StartOneShotTimer(50ms, [&ran] { ran.push_back("timer"); }); });
    });

    // done reads ran on this thread, the same one that runs the posted calls, so no lock is
    // needed.
    EXPECT_TRUE(port.RunUntil([&] { return ran.size() == 4; }, 20s));
    worker.join();

    EXPECT_EQ(ran, (std::vector<std::string>{"post 0", "post 1", "post 2", "timer"}));
    EXPECT_EQ(port.OffThreadCalls(), 0) << "the timer was started by a posted call, on this thread";
}

TEST(FakeWindowPortTest, AdvanceTimeFiresDueTimersInDueOrderAndSkipsCancelledOnes) {
    FakeWindowPort port;
    std::vector<int> fired;
    port.StartOneShotTimer(50ms, [&] { fired.push_back(1); });
    const TransferWindow::TimerId cancelled = port.StartOneShotTimer(10ms, [&] { fired.push_back(2); });
    port.StartOneShotTimer(20ms, [&] { fired.push_back(3); });
    port.CancelTimer(cancelled);

    // At 30 ms only the 20 ms timer is due, since the 10 ms one is cancelled. At 60 ms the 50 ms
    // timer fires.
    EXPECT_EQ(port.AdvanceTime(30ms), 1);
    EXPECT_EQ(port.AdvanceTime(30ms), 1);
    EXPECT_EQ(fired, (std::vector<int>{3, 1}));
    EXPECT_EQ(port.PendingTimerCount(), 0);
}

}  // namespace
