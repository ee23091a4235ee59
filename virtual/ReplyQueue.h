#pragma once

// The reports a virtual adapter has sent to one host connection and the host
// has not read yet, each with the moment it becomes readable. The host's
// reads wait on a condition variable; closing the connection or unplugging
// the adapter wakes them at once.

#include "link/HidDevice.h"
#include "link/HidReport.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <span>

class ReplyQueue {
public:
    using Clock = std::chrono::steady_clock;

    // Queues `reports` in order. Each becomes readable `latency` after the
    // report before it became readable, or after now when that was earlier.
    // Does nothing once the queue has failed or closed.
    void Push(std::span<const HidReport> reports, std::chrono::microseconds latency);

    // Waits at most `timeout` (capped at one day) for the next readable
    // report. Closed once Close() was called; Failed once Fail() was called
    // and no kept report is left; TimedOut otherwise.
    ReadStatus Pop(HidReport& into, std::chrono::milliseconds timeout);

    // The host closed its connection.
    void Close();
    // The adapter was unplugged. With `keepQueued` the reports queued
    // before stay readable (they had left the adapter already); without it
    // they are dropped.
    void Fail(bool keepQueued);

    bool Closed() const;

private:
    struct Pending {
        Clock::time_point readyAt;
        HidReport report;
    };

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Pending> pending_;
    Clock::time_point lastReadyAt_{};
    bool closed_ = false;
    bool failed_ = false;
};
