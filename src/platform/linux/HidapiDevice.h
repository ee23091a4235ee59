#pragma once

// An open hidraw interface, through hidapi, as a HidDevice.
//
// hidapi's device calls keep an error text per device that they replace
// without a lock, so no two of them may run at once: they take turns under
// one lock. A read therefore waits in short slices, which also lets it notice
// Close() promptly, and a write that comes along goes ahead of the reader's
// next slice. The hidapi handle is closed only by the destructor, when no
// read can be using it.

#include "link/HidDevice.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

struct hid_device_;

class HidapiDevice final : public HidDevice {
public:
    // The longest a read holds the device's lock for one wait.
    static constexpr std::chrono::milliseconds kReadSlice{25};

    // Takes ownership of `device`, which hid_open_path returned.
    explicit HidapiDevice(hid_device_* device);

    bool Write(const HidReport& report) override;
    ReadStatus Read(HidReport& into, std::chrono::milliseconds timeout) override;
    void Close() override;

private:
    struct Closer {
        void operator()(hid_device_* device) const;
    };

    std::unique_ptr<hid_device_, Closer> device_;
    std::atomic<bool> closed_{false};
    std::mutex turn_;
    std::condition_variable writerDone_;
    std::atomic<int> writersWaiting_{0};
};
