#include "platform/posix/PreciseTiming.h"

#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

namespace {

constexpr long kNanosecondsPerSecond = 1'000'000'000;
// The slack asked for during a pause: the least the kernel accepts.
constexpr unsigned long kPauseSlackNanoseconds = 1;

void PauseUntilDeadline(std::chrono::milliseconds duration) {
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long long nanoseconds = static_cast<long long>(deadline.tv_nsec) + std::chrono::nanoseconds(duration).count();
    deadline.tv_sec += static_cast<time_t>(nanoseconds / kNanosecondsPerSecond);
    deadline.tv_nsec = static_cast<long>(nanoseconds % kNanosecondsPerSecond);

    // The slack is the calling thread's (the window's); it is put back
    // after the pause so that the thread's other timers keep theirs.
    const int previousSlack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    if (previousSlack > 0)
        (void)::prctl(PR_SET_TIMERSLACK, kPauseSlackNanoseconds, 0, 0, 0);
    // An absolute deadline: a signal that interrupts the sleep cannot
    // stretch the pause when it is resumed.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
    if (previousSlack > 0)
        (void)::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(previousSlack), 0, 0, 0);
}

}  // namespace

TransferTiming PreciseTransferTiming() {
    TransferTiming timing = TransferTiming::Real();
    timing.pause = PauseUntilDeadline;
    return timing;
}
