#pragma once

// A HidDevice over one connection to a virtual adapter, for hosts in the
// same process: what the program sees when it opens the adapter.

#include "link/HidDevice.h"
#include "virtual/VirtualAdapter.h"

#include <memory>

class VirtualHidDevice : public HidDevice {
public:
    explicit VirtualHidDevice(std::unique_ptr<VirtualConnection> connection);

    bool Write(const HidReport& report) override;
    ReadStatus Read(HidReport& into, std::chrono::milliseconds timeout) override;
    void Close() override;

private:
    const std::unique_ptr<VirtualConnection> connection_;
};
