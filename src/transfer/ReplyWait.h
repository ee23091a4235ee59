#pragma once

// The bounded wait for the adapter's replies that Load, Initial and Save
// share: how long one read may wait, when the adapter counts as silent or
// stuck, and how many failed reads in a row are tolerated.

#include "link/HidDevice.h"
#include "link/HidReport.h"
#include "transfer/TransferTiming.h"

#include <chrono>
#include <optional>

class ReplyWait {
public:
    enum class Outcome {
        Report,       // a report arrived in the caller's buffer
        KeepWaiting,  // nothing arrived, but the bounds still allow another read
        GiveUp,       // a bound ran out, the reads kept failing or the device closed
    };

    // Starts both clocks, the one since the last report and the one since
    // the last progress, at timing.now().
    explicit ReplyWait(const TransferTiming& timing);

    // Reads one report into `rx`, waiting no longer than the bounds leave
    // and, when given, no longer than `cap`. GiveUp, without reading, once
    // timing.bounds.silence has passed since the last report or
    // timing.bounds.verdict since the last progress; after
    // timing.bounds.failedReadsInARow failed reads in a row; or when the
    // device is closed. `rx` is left as it was on anything but Report.
    Outcome Next(HidDevice& device, HidReport& rx, std::optional<std::chrono::milliseconds> cap = std::nullopt);

    // Restarts the progress clock at the time of the last report. Without
    // it the progress bound counts from the start of the wait.
    void MarkProgress() { lastProgress_ = lastReport_; }

private:
    const TransferTiming& timing_;
    TransferTiming::Clock::time_point lastReport_;
    TransferTiming::Clock::time_point lastProgress_;
    int failedInARow_ = 0;
};
