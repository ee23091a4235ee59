#pragma once

// The two operations over which every report travels. Each call moves
// exactly one report.

#include "link/HidDevice.h"

#include <chrono>

class ReportChannel {
public:
    explicit ReportChannel(HidDevice& device) : device_(device) {}

    // Sends one report. The result is not examined by any caller: a lost
    // report shows up only as a missing or unexpected reply.
    void WriteReport(const HidReport& report);

    // Waits at most `timeout` for one report and copies it whole into `rx`,
    // report-ID byte first. On anything but Received, `rx` is left as it was.
    ReadStatus ReadReport(HidReport& rx, std::chrono::milliseconds timeout);

private:
    HidDevice& device_;
};
