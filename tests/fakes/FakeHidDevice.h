#pragma once

// A HID device for the logic tests. On its own it answers reads from a
// script the test fills; built around an inner device (for instance
// VirtualAdapter::OpenDevice()) it passes reads and writes through to it.
// Either way it records every write, counts Close() calls, and Unplug()
// makes it fail as a device pulled out of its socket does.
//
// Thread-safe: a worker may read while the test or the window closes it.

#include "link/HidDevice.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

class FakeHidDevice final : public HidDevice {
public:
    explicit FakeHidDevice(std::string path = {}, HidDeviceHandle inner = nullptr);

    // Records the report. Without an inner device it returns the write
    // result set by SetWriteResult (true at first); false once closed or
    // unplugged.
    bool Write(const HidReport& report) override;
    // Closed once closed, Failed once unplugged. Otherwise the inner
    // device's answer, or the next scripted answer; with an empty script it
    // waits up to `timeout` for one (or for Close/Unplug), then TimedOut.
    ReadStatus Read(HidReport& into, std::chrono::milliseconds timeout) override;
    void Close() override;

    // The script, for a device without an inner one.
    void QueueRead(const HidReport& report);
    void QueueReadStatus(ReadStatus status);  // returned once, with no report
    void SetWriteResult(bool accepted);

    // Reads fail and writes are refused from now on; a waiting read ends.
    void Unplug();

    const std::string& Path() const { return path_; }
    std::vector<HidReport> Writes() const;
    bool Closed() const;
    int CloseCount() const;
    int ReadCount() const;

private:
    struct ScriptedRead {
        ReadStatus status;
        HidReport report;
    };

    const std::string path_;
    const HidDeviceHandle inner_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ScriptedRead> script_;
    std::vector<HidReport> writes_;
    bool writeResult_ = true;
    int closeCount_ = 0;
    int readCount_ = 0;
    bool unplugged_ = false;
};
