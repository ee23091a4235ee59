/*
 * Passes calls through to the device, reading into a local report so that `rx` changes only on
 * Received.
 */
#include "link/ReportChannel.h"

void ReportChannel::WriteReport(const HidReport& report) {
    (void)device_.Write(report);
}

ReadStatus ReportChannel::ReadReport(HidReport& rx, std::chrono::milliseconds timeout) {
    HidReport incoming;
    ReadStatus status = device_.Read(incoming, timeout);
    if (status == ReadStatus::Received)
        rx = incoming;
    return status;
}
