#pragma once

// The real HID interfaces of this machine, through hidapi's hidraw backend,
// with hot-plug events from udev.

#include "link/HidBus.h"

class HidapiBus final : public HidBus {
public:
    // Every HID interface present, in hidapi's order; paths are hidraw
    // device nodes.
    std::vector<HidInterfaceInfo> Enumerate() override;
    HidDeviceHandle Open(const HidInterfaceInfo& interface) override;
    // Events for every hidraw node added or removed. Null when udev cannot
    // be monitored.
    std::unique_ptr<DeviceEventRegistration> RegisterForEvents(WindowThreadPost post, std::function<void(std::uint32_t event)> onEvent) override;
};
