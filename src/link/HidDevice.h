#pragma once

// An open HID interface, as the rest of the system sees it. Implementations:
// the hidapi port, the virtual-adapter socket port, the in-process virtual
// adapter and the fakes of the tests.

#include "link/HidReport.h"

#include <chrono>
#include <memory>

enum class ReadStatus {
    Received,  // `into` holds one whole report
    TimedOut,  // nothing arrived within the time-out; not an error
    Failed,    // the device reported an error (for instance it was unplugged)
    Closed,    // Close() was called before or during the wait
};

class HidDevice {
public:
    virtual ~HidDevice() = default;

    // Sends one output report: all 65 bytes, report ID first. Returns true
    // when the device took the whole report. After Close() it returns false.
    virtual bool Write(const HidReport& report) = 0;

    // Waits at most `timeout` for one input report and stores it whole into
    // `into`, report-ID byte (0) first. A read never waits in a busy loop.
    // After Close() every read, including one already waiting on another
    // thread, returns Closed within about 100 ms.
    virtual ReadStatus Read(HidReport& into, std::chrono::milliseconds timeout) = 0;

    // Ends every read in progress and every later read and write. Safe to
    // call from any thread and more than once. The operating-system handle
    // itself is released by the destructor, which runs when the last owner
    // lets go, so no read ever touches a released handle.
    virtual void Close() = 0;
};

// Shared so that a thread reading the device keeps it alive while another
// thread closes it.
using HidDeviceHandle = std::shared_ptr<HidDevice>;
