#include "platform/linux/HidapiDevice.h"

#include <hidapi.h>
#include <algorithm>

void HidapiDevice::Closer::operator()(hid_device_* device) const {
    hid_close(device);
}

HidapiDevice::HidapiDevice(hid_device_* device) : device_(device) {
}

bool HidapiDevice::Write(const HidReport& report) {
    if (closed_.load())
        return false;
    // Announced before taking the lock, so that a reader lets the write in
    // at the end of its current slice instead of taking another.
    ++writersWaiting_;
    int written = 0;
    {
        std::lock_guard lock(turn_);
        // Report ID 0 first: hidraw strips it for a device without numbered
        // reports and sends the 64 data bytes.
        written = hid_write(device_.get(), report.bytes.data(), report.bytes.size());
        --writersWaiting_;
    }
    writerDone_.notify_all();
    return written == static_cast<int>(report.bytes.size());
}

ReadStatus HidapiDevice::Read(HidReport& into, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::max(timeout, std::chrono::milliseconds(0));
    for (;;) {
        if (closed_.load())
            return ReadStatus::Closed;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const auto slice = std::clamp(left, std::chrono::milliseconds(0), kReadSlice);
        HidReport incoming;
        int received = 0;
        {
            std::unique_lock lock(turn_);
            writerDone_.wait(lock, [this] { return writersWaiting_.load() == 0; });
            // The 64 data bytes arrive without the report ID.
            received = hid_read_timeout(device_.get(), incoming.bytes.data() + 1, kReportDataSize, static_cast<int>(slice.count()));
        }
        if (received < 0)
            return ReadStatus::Failed;
        if (received > 0) {
            incoming.bytes[kReportIdOffset] = 0;
            into = incoming;
            return ReadStatus::Received;
        }
        if (left <= std::chrono::milliseconds(0))
            return ReadStatus::TimedOut;
    }
}

void HidapiDevice::Close() {
    closed_.store(true);
}
