#pragma once

// The pauses, the clock and the bounds on waiting that every exchange with
// the adapter uses. Production code takes TransferTiming::Real(); tests
// record pauses instead of sleeping and inject short bounds.

#include <chrono>
#include <functional>

struct WaitBounds {
    // No report at all has arrived for this long: the adapter has gone
    // silent and the exchange ends. An adapter answers within milliseconds;
    // a few seconds leave room for a loaded PC without freezing the window
    // for long.
    std::chrono::milliseconds silence{3000};
    // This many failed reads in a row end the exchange. A failed read is
    // retried at once, so this keeps a device in an error state from
    // turning the retry into a busy loop; a transient error clears within
    // one or two reads.
    int failedReadsInARow = 8;
    // An upload verdict that has not come within this long ends the block
    // as rejected even while busy replies keep coming: an adapter that
    // babbles forever must not freeze the window forever. A healthy adapter
    // answers a block in milliseconds.
    std::chrono::milliseconds verdict{15000};
};

struct TransferTiming {
    using Clock = std::chrono::steady_clock;

    // Waits `duration`; the real one sleeps in the OS and never spins.
    std::function<void(std::chrono::milliseconds duration)> pause;
    // Now, for the bounds on waiting.
    std::function<Clock::time_point()> now;
    WaitBounds bounds;

    // Real sleeps, the steady clock and the default bounds.
    static TransferTiming Real();
};
