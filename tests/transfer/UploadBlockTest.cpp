// UploadBlock against a scripted fake device. Fixture origins: the block
// contents, checksums and the page 9 / block 255 header are the upload's
// known-answer vectors (and the report frame's tables); the fake device, its
// scripts and the short bounds are this file's own. Most scripts run on a
// fake clock that the device advances by the time each read "takes", so the
// bounds on waiting are checked exactly and without real waiting; the
// silence and close tests also run on the real clock.

#include "transfer/TransferState.h"
#include "transfer/UploadBlock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using Clock = TransferTiming::Clock;
using Block = std::array<std::uint8_t, kBlockSize>;

// What the routine did, in order: "W<code>" a write, "P<ms>" a pause,
// "R" a read.
using Log = std::vector<std::string>;

// A reply with the marker in byte 1 (0xF0 unless given) and the code in byte 2, the only two bytes
// the upload examines.
HidReport Reply(std::uint8_t code, std::uint8_t marker = 0xF0) {
    HidReport report;
    report.bytes[1] = marker;
    report.bytes[2] = code;
    return report;
}
// In these tests code 0x0A under marker 0xF0 accepts the block, and 0x0F under the same marker
// means busy, so the upload keeps waiting.
const HidReport kAccepted = Reply(0x0A);
const HidReport kBusy = Reply(0x0F);

// One scripted read: after `after` (device time) it ends with `status`,
// delivering `report` when Received. A step that takes longer than the
// read's time-out makes that read time out and stays at the front.
struct Step {
    ReadStatus status = ReadStatus::Received;
    HidReport report;
    milliseconds after{0};
};
// A read that delivers `report` after `after` of device time.
Step Receive(const HidReport& report, milliseconds after = 0ms) {
    return {ReadStatus::Received, report, after};
}
// A read that ends at once with `status` and delivers nothing.
Step Status(ReadStatus status) {
    return {status, {}, 0ms};
}

// Replays scripted reads in order and records every write, read, time-out and pause; a mutex
// guards it all because Close may come from another thread.
class ScriptedDevice : public HidDevice {
public:
    // With a fake clock time moves only when the device says so; with the
    // real clock the device really waits.
    explicit ScriptedDevice(bool fakeClock) : fakeClock_(fakeClock) {}

    bool Write(const HidReport& report) override {
        std::lock_guard lock(mutex_);
        // The entry names the chunk index carried in byte 2, e.g. "W3" for chunk 3.
        log_.push_back("W" + std::to_string(report.bytes[2]));
        writes_.push_back(report);
        // The write is recorded even when it reports failure, after FailWrites or Close.
        return writeSucceeds_ && !closed_;
    }

    ReadStatus Read(HidReport& into, milliseconds timeout) override {
        std::unique_lock lock(mutex_);
        log_.push_back("R");
        timeouts_.push_back(timeout);
        // Guards against a routine that never stops: past 100000 reads the test fails and the read
        // answers Closed so the loop can end.
        if (++reads_ > 100000) {
            ADD_FAILURE() << "the routine keeps reading";
            return ReadStatus::Closed;
        }
        if (closed_)
            return ReadStatus::Closed;
        // A Forever step refills the empty script, so the device answers the same way however
        // often it is read.
        if (script_.empty() && forever_)
            script_.push_back(*forever_);
        // With no step left the device stays silent for the whole time-out; on the real clock it
        // waits on the condition variable, so a Close wakes it early and the read answers Closed.
        if (script_.empty()) {  // silent device
            if (fakeClock_)
                now_ += timeout;
            else
                closedSignal_.wait_for(lock, timeout, [&] { return closed_; });
            return closed_ ? ReadStatus::Closed : ReadStatus::TimedOut;
        }
        Step& step = script_.front();
        // A step longer than the time-out spends the time-out and stays at the front with the rest
        // of its delay: a 100 ms step under a 60 ms time-out times out and leaves 40 ms.
        if (step.after > timeout) {
            step.after -= timeout;
            Advance(lock, timeout);
            return ReadStatus::TimedOut;
        }
        // Copied before pop_front, which would invalidate the reference.
        Step done = step;
        script_.pop_front();
        Advance(lock, done.after);
        // For Failed, Closed or TimedOut `into` is left alone, so the caller keeps its last
        // report.
        if (done.status == ReadStatus::Received)
            into = done.report;
        return done.status;
    }

    void Close() override {
        std::lock_guard lock(mutex_);
        closed_ = true;
        closedSignal_.notify_all();
    }

    // Set-up, before the call.
    void Script(std::vector<Step> steps) { script_.insert(script_.end(), steps.begin(), steps.end()); }
    // Appends `count` copies of the same step; zero appends nothing.
    void ScriptMany(int count, const Step& step) { script_.insert(script_.end(), static_cast<std::size_t>(count), step); }
    void Forever(const Step& step) { forever_ = step; }
    void FailWrites() { writeSucceeds_ = false; }

    // For TransferTiming.
    Clock::time_point Now() {
        std::lock_guard lock(mutex_);
        // On the fake clock the time is only what reads have spent; pauses never move it.
        return fakeClock_ ? now_ : Clock::now();
    }
    // Pauses are only recorded: nothing sleeps and the fake clock does not advance, so they never
    // count against the bounds.
    void Pause(milliseconds duration) {
        std::lock_guard lock(mutex_);
        log_.push_back("P" + std::to_string(duration.count()));
        pauses_.push_back(duration);
    }

    // Results, after the call.
    Log log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    std::vector<HidReport> writes() const {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    std::vector<milliseconds> timeouts() const {
        std::lock_guard lock(mutex_);
        return timeouts_;
    }
    std::vector<milliseconds> pauses() const {
        std::lock_guard lock(mutex_);
        return pauses_;
    }
    int reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }
    // Device time spent since kStart; it stays zero on the real clock, where now_ never moves.
    Clock::duration fakeElapsed() const {
        std::lock_guard lock(mutex_);
        return now_ - kStart;
    }

private:
    // On the real clock the lock is released while sleeping, so Close and the result getters on
    // other threads are not held up.
    void Advance(std::unique_lock<std::mutex>& lock, milliseconds duration) {
        if (fakeClock_) {
            now_ += duration;
        } else {
            lock.unlock();
            std::this_thread::sleep_for(duration);
            lock.lock();
        }
    }

    // Fake time starts one hour into the clock's range; fakeElapsed measures from here.
    static inline const Clock::time_point kStart{std::chrono::hours(1)};

    mutable std::mutex mutex_;
    std::condition_variable closedSignal_;
    const bool fakeClock_;
    Clock::time_point now_ = kStart;
    bool closed_ = false;
    bool writeSucceeds_ = true;
    std::deque<Step> script_;
    std::optional<Step> forever_;
    Log log_;
    std::vector<HidReport> writes_;
    std::vector<milliseconds> timeouts_;
    std::vector<milliseconds> pauses_;
    int reads_ = 0;
};

// The block whose byte i is i modulo 256: 0, 1, …, 255, then again from 0.
Block IndexMod256Block() {
    Block block;
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i % 256);
    return block;
}

Block Filled(std::uint8_t value) {
    Block block;
    block.fill(value);
    return block;
}

class UploadBlockTest : public testing::Test {
protected:
    // Runs UploadBlock on `device` with the given bounds.
    bool Upload(ScriptedDevice& device, const Block& data = IndexMod256Block(), int page = 9, int block = 255) {
        TransferTiming timing;
        timing.pause = [&](milliseconds duration) { device.Pause(duration); };
        timing.now = [&] { return device.Now(); };
        timing.bounds = bounds;
        return UploadBlock(state, &device, page, block, data, timing);
    }

    // Kept across calls within one test, so the checksum accumulates unless a test resets it.
    TransferState state;
    WaitBounds bounds;  // the defaults unless a test shortens them
};

// Chunk layout traced here: byte 1 is 0xF0, byte 2 the chunk index, bytes 3 and 4 the page and
// block in chunk 0 or the carried sum low then high, then data from byte 5: 60 bytes in chunks 0
// to 7 (480) and the last 32 in chunk 8, 512 in all.
TEST_F(UploadBlockTest, SendsTheNineExactChunksOfPage9Block255) {
    ScriptedDevice device(true);
    device.Script({Receive(kAccepted)});
    const Block data = IndexMod256Block();
    ASSERT_TRUE(Upload(device, data, 9, 255));

    // The protocol's known answer: the sums carried by chunks 1 to 8.
    const std::uint16_t carried[9] = {0, 0x1BE4, 0x3EEE, 0x7008, 0x8332, 0x946C, 0xB3B6, 0xE110, 0xFF00};
    std::vector<HidReport> writes = device.writes();
    ASSERT_EQ(writes.size(), 9u);
    for (std::size_t chunk = 0; chunk < 9; ++chunk) {
        HidReport expected;
        expected.bytes[1] = 0xF0;
        expected.bytes[2] = static_cast<std::uint8_t>(chunk);
        // E.g. chunk 1 carries 0x1BE4 as E4 then 1B: the sum of bytes 0 to 119, 119 × 120 / 2 =
        // 7140.
        expected.bytes[3] = chunk == 0 ? 0x09 : static_cast<std::uint8_t>(carried[chunk] & 0xFF);
        expected.bytes[4] = chunk == 0 ? 0xFF : static_cast<std::uint8_t>(carried[chunk] >> 8);
        std::size_t size = chunk == 8 ? 32 : 60;
        for (std::size_t i = 0; i < size; ++i)
            expected.bytes[5 + i] = data[chunk * 60 + i];  // bytes 37-64 of chunk 8 stay 0
        EXPECT_EQ(writes[chunk], expected) << "chunk " << chunk;
    }
    EXPECT_EQ(state.checksum, 0xFF00);  // the running sum of all 512 bytes; the caller resets it
    EXPECT_EQ(state.rxReport, kAccepted);
}

TEST_F(UploadBlockTest, ChunksCarryTheRunningChecksum) {
    struct Case {
        Block data;
        std::uint16_t chunk1;
        std::uint16_t chunk8;
    };
    // Each chunk carries the sum modulo 65536 of the data up to and including its own: for an
    // all-0xFF block chunk 1 carries 120 × 255 = 30600 = 0x7788, and chunk 8 carries 512 × 255 =
    // 130560, which wraps to 0xFE00.
    for (const Case& c : {Case{Filled(0x00), 0x0000, 0x0000}, Case{Filled(0xFF), 0x7788, 0xFE00}, Case{IndexMod256Block(), 0x1BE4, 0xFF00}}) {
        ScriptedDevice device(true);
        device.Script({Receive(kAccepted)});
        // The fixture's state is shared by the loop's runs, so each starts its sum from zero.
        state.checksum = 0;
        ASSERT_TRUE(Upload(device, c.data, 0, 0));
        std::vector<HidReport> writes = device.writes();
        ASSERT_EQ(writes.size(), 9u);
        EXPECT_EQ(writes[1].CarriedChecksum(), c.chunk1);
        EXPECT_EQ(writes[8].CarriedChecksum(), c.chunk8);
        EXPECT_EQ(state.checksum, c.chunk8);
    }
}

TEST_F(UploadBlockTest, PausesTwoMillisecondsAfterChunksZeroToSevenOnly) {
    ScriptedDevice device(true);
    device.Script({Receive(kAccepted)});
    ASSERT_TRUE(Upload(device));
    // A 2 ms pause follows each of chunks 0 to 7, none follows the last, and reading begins only
    // after all nine writes.
    const Log expected = {"W0", "P2", "W1", "P2", "W2", "P2", "W3", "P2", "W4", "P2", "W5", "P2", "W6", "P2", "W7", "P2", "W8", "R"};
    EXPECT_EQ(device.log(), expected);
    EXPECT_EQ(device.pauses(), std::vector<milliseconds>(8, 2ms));
}

TEST_F(UploadBlockTest, AnyNumberOfBusyRepliesBeforeAcceptance) {
    // Busy replies take no time here, so a thousand of them run quickly on the real clock and end
    // neither bound.
    ScriptedDevice device(false);
    device.ScriptMany(1000, Receive(kBusy));
    device.Script({Receive(kAccepted)});
    EXPECT_TRUE(Upload(device));
    EXPECT_EQ(device.reads(), 1001);
}

// Byte 0 and bytes 3 onward are filled with noise that must not change the verdict.
TEST_F(UploadBlockTest, OnlyBytesOneAndTwoOfTheReplyAreExamined) {
    HidReport noisyAccept = kAccepted;
    noisyAccept.bytes[0] = 0x7E;
    for (std::size_t i = 3; i < kReportSize; ++i)
        noisyAccept.bytes[i] = static_cast<std::uint8_t>(i);
    ScriptedDevice device(true);
    device.Script({Receive(noisyAccept)});
    EXPECT_TRUE(Upload(device));
}

// Any reply other than busy or accepted under marker 0xF0 rejects the block at once, whether or
// not busy replies came first; the acceptance scripted after it is never read.
TEST_F(UploadBlockTest, ForeignMarkersAndCodesRejectTheBlock) {
    struct Case {
        std::string name;
        HidReport reply;
    };
    const std::vector<Case> cases = {
        {"accepted code, marker 0x00", Reply(0x0A, 0x00)},
        {"accepted code, marker 0xF1", Reply(0x0A, 0xF1)},
        {"busy code, marker 0x0F", Reply(0x0F, 0x0F)},
        {"DownloadBusy 0x8F", Reply(0x8F)},
        {"0x0B", Reply(0x0B)},
        {"0x00", Reply(0x00)},
        {"0x08", Reply(0x08)},
        {"0x89", Reply(0x89)},
    };
    for (const Case& c : cases) {
        for (int busyFirst : {0, 3}) {
            SCOPED_TRACE(c.name + ", busy replies first: " + std::to_string(busyFirst));
            ScriptedDevice device(true);
            device.ScriptMany(busyFirst, Receive(kBusy));
            device.Script({Receive(c.reply), Receive(kAccepted)});
            EXPECT_FALSE(Upload(device));
            EXPECT_EQ(device.reads(), busyFirst + 1);  // decided at once, nothing more read
            // The deciding reply is left in the state for the caller.
            EXPECT_EQ(state.rxReport, c.reply);
        }
    }
}

// With a bound of 5, five failed reads in a row reject the block before the acceptance is read,
// while four failures and then the acceptance still succeed.
TEST_F(UploadBlockTest, FailedReadsAreRetriedUpToTheBound) {
    struct Case {
        std::vector<Step> script;
        bool expected;
        int reads;
    };
    bounds.failedReadsInARow = 5;
    const Step failed = Status(ReadStatus::Failed);
    const std::vector<Case> cases = {
        {{failed, failed, failed, failed, failed, Receive(kAccepted)}, false, 5},
        {{failed, failed, failed, failed, Receive(kAccepted)}, true, 5},
        // A report between failures starts the count again.
        {{failed, failed, failed, failed, Receive(kBusy), failed, failed, failed, failed, Receive(kAccepted)}, true, 10},
    };
    for (const Case& c : cases) {
        ScriptedDevice device(true);
        device.Script(c.script);
        EXPECT_EQ(Upload(device), c.expected);
        EXPECT_EQ(device.reads(), c.reads);
    }
}

// A failed read leaves the busy reply from before it as the state's last reply.
TEST_F(UploadBlockTest, FailedReadLeavesTheLastReplyInPlace) {
    bounds.failedReadsInARow = 3;
    ScriptedDevice device(true);
    device.Script({Receive(kBusy), Status(ReadStatus::Failed), Status(ReadStatus::Failed), Status(ReadStatus::Failed)});
    EXPECT_FALSE(Upload(device));
    EXPECT_EQ(state.rxReport, kBusy);
}

// A closed device ends the upload at the first read; the acceptance behind it is never reached.
TEST_F(UploadBlockTest, ClosedDeviceRejectsAtOnce) {
    ScriptedDevice device(true);
    device.Script({Status(ReadStatus::Closed), Receive(kAccepted)});
    EXPECT_FALSE(Upload(device));
    EXPECT_EQ(device.reads(), 1);
}

// Write results are not checked: all nine chunks are sent and the reply alone decides.
TEST_F(UploadBlockTest, FailedWritesAreNotExamined) {
    ScriptedDevice device(true);
    device.FailWrites();
    device.Script({Receive(kAccepted)});
    EXPECT_TRUE(Upload(device));
    EXPECT_EQ(device.writes().size(), 9u);
}

// With no device the upload fails before any pause, and the checksum stays untouched.
TEST_F(UploadBlockTest, NullDeviceRejectsAtOnce) {
    TransferTiming timing;
    int pauses = 0;
    timing.pause = [&](milliseconds) { ++pauses; };
    timing.now = [] { return Clock::now(); };
    const Block data = Filled(0x11);
    EXPECT_FALSE(UploadBlock(state, nullptr, 0, 0, data, timing));
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(state.checksum, 0);
}

// A device that never answers ends the wait at exactly the silence bound, and no single read is
// given longer than that.
TEST_F(UploadBlockTest, SilenceEndsTheWaitOnTheFakeClock) {
    bounds.silence = 150ms;
    ScriptedDevice device(true);
    EXPECT_FALSE(Upload(device));
    EXPECT_EQ(device.fakeElapsed(), 150ms);
    for (milliseconds timeout : device.timeouts())
        EXPECT_LE(timeout, 150ms);
}

TEST_F(UploadBlockTest, SilenceIsCountedFromTheLastReport) {
    bounds.silence = 150ms;
    ScriptedDevice device(true);
    // Busy at 100 ms, then nothing: silent from 100 ms, so the end is at 250 ms.
    device.Script({Receive(kBusy, 100ms)});
    EXPECT_FALSE(Upload(device));
    // 100 ms for the busy reply, then 150 ms of silence.
    EXPECT_EQ(device.fakeElapsed(), 250ms);
    const std::vector<milliseconds> expected = {150ms, 150ms};  // each read waits at most the silence left
    EXPECT_EQ(device.timeouts(), expected);
}

// Each reply comes 120 ms after the one before, inside the 150 ms silence bound, so eleven of them
// over 1320 ms still end in acceptance.
TEST_F(UploadBlockTest, SlowButSteadyReportsAreNotSilence) {
    bounds.silence = 150ms;
    ScriptedDevice device(true);
    device.ScriptMany(10, Receive(kBusy, 120ms));
    device.Script({Receive(kAccepted, 120ms)});
    EXPECT_TRUE(Upload(device));
}

TEST_F(UploadBlockTest, SilenceEndsTheWaitOnTheRealClock) {
    bounds.silence = 150ms;
    ScriptedDevice device(false);
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(Upload(device));
    const Clock::duration elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, 150ms);
    EXPECT_LT(elapsed, 5s);  // generous: only that it ends
}

// A busy reply every 30 ms keeps the silence bound from ever running out, so the verdict bound
// alone ends the wait.
TEST_F(UploadBlockTest, BusyForeverEndsAtTheVerdictBound) {
    bounds.silence = 150ms;
    bounds.verdict = 1000ms;
    ScriptedDevice device(true);
    device.Forever(Receive(kBusy, 30ms));
    EXPECT_FALSE(Upload(device));
    EXPECT_EQ(device.fakeElapsed(), 1000ms);
    // No read waits past the verdict bound: the last ones wait only what is left.
    std::vector<milliseconds> timeouts = device.timeouts();
    ASSERT_FALSE(timeouts.empty());
    // The first read may wait the whole silence bound, since the verdict bound has far more left.
    EXPECT_EQ(timeouts.front(), 150ms);
    EXPECT_EQ(timeouts.back(), 10ms);  // 1000 = 33 * 30 + 10
}

// The same end on the real clock, with a busy reply every millisecond.
TEST_F(UploadBlockTest, BusyForeverEndsAtTheVerdictBoundOnTheRealClock) {
    bounds.verdict = 200ms;
    ScriptedDevice device(false);
    device.Forever(Receive(kBusy, 1ms));
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(Upload(device));
    const Clock::duration elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, 200ms);
    EXPECT_LT(elapsed, 5s);
}

// After one busy reply the device goes silent; the Close 50 ms later wakes the waiting read, which
// answers Closed.
TEST_F(UploadBlockTest, CloseFromAnotherThreadEndsTheWaitPromptly) {
    ScriptedDevice device(false);  // silent; the default silence bound is seconds
    device.Script({Receive(kBusy)});
    std::thread closer([&] {
        std::this_thread::sleep_for(50ms);
        device.Close();
    });
    const Clock::time_point start = Clock::now();
    const bool accepted = Upload(device);
    const Clock::duration elapsed = Clock::now() - start;
    closer.join();
    EXPECT_FALSE(accepted);
    EXPECT_LT(elapsed, bounds.silence / 2);  // ended by the close, not by the silence bound
}

}  // namespace
