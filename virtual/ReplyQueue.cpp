/*
 * Push stamps each report with its readiness time, and Pop hands reports out in order once their
 * time has come. Close and Fail set flags that end waits at once.
 */
#include "virtual/ReplyQueue.h"

#include <algorithm>

void ReplyQueue::Push(std::span<const HidReport> reports, std::chrono::microseconds latency) {
    if (reports.empty())
        return;
    {
        std::lock_guard lock(mutex_);
        if (closed_ || failed_)
            return;
        for (const HidReport& report : reports) {
            // With 5 ms latency, three reports pushed at t become readable at t+5, t+10 and t+15;
            // a push before t+15 continues after it.
            lastReadyAt_ = std::max(Clock::now(), lastReadyAt_) + latency;
            pending_.push_back(Pending{lastReadyAt_, report});
        }
    }
    changed_.notify_all();
}

ReadStatus ReplyQueue::Pop(HidReport& into, std::chrono::milliseconds timeout) {
    // A deadline far in the future would overflow the clock; nobody waits
    // a day for a report.
    constexpr std::chrono::milliseconds kLongestWait = std::chrono::hours(24);
    // A negative timeout becomes zero, so Pop checks once and returns.
    const Clock::time_point deadline = Clock::now() + std::clamp(timeout, std::chrono::milliseconds(0), kLongestWait);

    std::unique_lock lock(mutex_);
    for (;;) {
        if (closed_)
            return ReadStatus::Closed;
        // After Fail(true) the kept reports are still handed out; Failed comes only once they are
        // gone.
        if (pending_.empty() && failed_)
            return ReadStatus::Failed;
        const Clock::time_point now = Clock::now();
        Clock::time_point wakeAt = deadline;
        if (!pending_.empty()) {
            // Readiness times never decrease, so only the front needs checking.
            if (pending_.front().readyAt <= now) {
                into = pending_.front().report;
                pending_.pop_front();
                return ReadStatus::Received;
            }
            wakeAt = std::min(wakeAt, pending_.front().readyAt);
        }
        if (now >= deadline)
            return ReadStatus::TimedOut;
        // Wakes at the front's readiness time or the deadline, whichever is first, or earlier on
        // Push, Close or Fail.
        changed_.wait_until(lock, wakeAt);
    }
}

void ReplyQueue::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        pending_.clear();
    }
    changed_.notify_all();
}

void ReplyQueue::Fail(bool keepQueued) {
    {
        std::lock_guard lock(mutex_);
        failed_ = true;
        if (!keepQueued)
            pending_.clear();
    }
    changed_.notify_all();
}

bool ReplyQueue::Closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}
