// The bounded wait on a fake clock that moves only when a read "takes" time,
// so the read time-outs it hands the device are checked exactly.

#include "transfer/ReplyWait.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using Clock = TransferTiming::Clock;

// Every read delivers a report after `delay`, or times out first when the
// time-out is shorter.
class SteadyDevice : public HidDevice {
public:
    explicit SteadyDevice(milliseconds delay) : delay_(delay) {}

    bool Write(const HidReport&) override { return true; }
    ReadStatus Read(HidReport& into, milliseconds timeout) override {
        timeouts.push_back(timeout);
        if (timeout < delay_) {
            now += timeout;
            return ReadStatus::TimedOut;
        }
        now += delay_;
        into = HidReport{};
        return ReadStatus::Received;
    }
    void Close() override {}

    Clock::time_point now{std::chrono::hours(1)};
    std::vector<milliseconds> timeouts;

private:
    milliseconds delay_;
};

TransferTiming FakeTiming(SteadyDevice& device, milliseconds silence, milliseconds verdict) {
    TransferTiming timing;
    timing.pause = [](milliseconds) {};
    timing.now = [&device] { return device.now; };
    timing.bounds.silence = silence;
    timing.bounds.verdict = verdict;
    return timing;
}

TEST(ReplyWaitTest, WithoutProgressTheVerdictBoundCountsFromTheStartOfTheWait) {
    // Reports keep coming well inside the silence bound, yet the wait ends
    // once 250 ms have passed since it began.
    SteadyDevice device(80ms);
    const TransferTiming timing = FakeTiming(device, 100ms, 250ms);
    ReplyWait wait(timing);
    HidReport rx;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(wait.Next(device, rx), ReplyWait::Outcome::Report) << "read " << i;
    EXPECT_EQ(wait.Next(device, rx), ReplyWait::Outcome::KeepWaiting);  // 10 ms were left
    EXPECT_EQ(wait.Next(device, rx), ReplyWait::Outcome::GiveUp);
    EXPECT_EQ(device.timeouts, (std::vector<milliseconds>{100ms, 100ms, 90ms, 10ms}));
}

TEST(ReplyWaitTest, MarkedProgressRestartsTheBoundAtTheLastReport) {
    SteadyDevice device(80ms);
    const TransferTiming timing = FakeTiming(device, 1000ms, 250ms);
    ReplyWait wait(timing);
    HidReport rx;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(wait.Next(device, rx), ReplyWait::Outcome::Report) << "read " << i;
        wait.MarkProgress();
    }
    // Time spent after the report does not count as progress: the bound
    // restarts when the report came, not when it was marked.
    ASSERT_EQ(wait.Next(device, rx), ReplyWait::Outcome::Report);
    device.now += 50ms;
    wait.MarkProgress();
    device.timeouts.clear();
    EXPECT_EQ(wait.Next(device, rx, 500ms), ReplyWait::Outcome::Report);
    // A cap shorter than the bounds leave wins, and a read that times out
    // under it leaves the wait going.
    EXPECT_EQ(wait.Next(device, rx, 30ms), ReplyWait::Outcome::KeepWaiting);
    EXPECT_EQ(device.timeouts, (std::vector<milliseconds>{200ms, 30ms}));
}

}  // namespace
