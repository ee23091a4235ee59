/*
 * Builds the production timing: real thread sleeps, the steady clock and default wait bounds.
 */
#include "transfer/TransferTiming.h"

#include <thread>

TransferTiming TransferTiming::Real() {
    TransferTiming timing;
    timing.pause = [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); };
    timing.now = [] { return Clock::now(); };
    return timing;
}
