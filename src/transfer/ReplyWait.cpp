/*
 * Implements ReplyWait. Each Next call takes its read timeout from whichever of the silence and
 * verdict bounds runs out first, reads one report, and updates the last-report time and the
 * failed-read count that later calls check.
 */
#include "transfer/ReplyWait.h"

#include "link/ReportChannel.h"

#include <algorithm>

// Both clocks start at the same instant, so the first Next waits at most the smaller of the two
// bounds.
ReplyWait::ReplyWait(const TransferTiming& timing) : timing_(timing), lastReport_(timing.now()), lastProgress_(lastReport_) {
}

ReplyWait::Outcome ReplyWait::Next(HidDevice& device, HidReport& rx, std::optional<std::chrono::milliseconds> cap) {
    using std::chrono::milliseconds;
    const WaitBounds& bounds = timing_.bounds;
    const TransferTiming::Clock::time_point now = timing_.now();
    const auto silenceLeft = bounds.silence - (now - lastReport_);
    const auto progressLeft = bounds.verdict - (now - lastProgress_);
    // Checked before reading: with a silence bound of 2000 ms and 2000 ms since the last report,
    // silenceLeft is zero and Next gives up without touching the device.
    if (silenceLeft <= silenceLeft.zero() || progressLeft <= progressLeft.zero())
        return Outcome::GiveUp;
    // Rounded up so that a remainder under a millisecond still waits
    // instead of polling.
    milliseconds timeout = std::chrono::ceil<milliseconds>(std::min(silenceLeft, progressLeft));
    if (cap)
        timeout = std::min(*cap, timeout);

    switch (ReportChannel(device).ReadReport(rx, timeout)) {
        case ReadStatus::Received:
            failedInARow_ = 0;
            lastReport_ = timing_.now();
            return Outcome::Report;
        case ReadStatus::TimedOut:
            // A timeout breaks a run of failed reads.
            failedInARow_ = 0;
            return Outcome::KeepWaiting;
        case ReadStatus::Failed:
            // Read again at once; a device stuck in an error ends the wait.
            return ++failedInARow_ >= bounds.failedReadsInARow ? Outcome::GiveUp : Outcome::KeepWaiting;
        case ReadStatus::Closed:
            return Outcome::GiveUp;
    }
    return Outcome::GiveUp;
}
