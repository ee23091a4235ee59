#pragma once

// Our stand-in for the platform's list of HID interfaces and its plug and
// unplug notifications. Implementations: the Linux hidapi/udev bus, the
// virtual-adapter socket bus, a bus joining several, and the tests' fake.

#include "link/HidDevice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct HidInterfaceInfo {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string path;  // opaque to everyone but the bus that listed it
};

// Device-change event codes, as the window's handler receives them.
constexpr std::uint32_t kDeviceArrival = 0x8000;         // a device has arrived
constexpr std::uint32_t kDeviceRemoveComplete = 0x8004;  // a device has been removed

// Hands a call to the window's thread, to run there soon. Safe to call from
// any thread.
using WindowThreadPost = std::function<void(std::function<void()>)>;

// A registration for device events. Destroying it ends the registration:
// no event is delivered after the destructor returns.
class DeviceEventRegistration {
public:
    virtual ~DeviceEventRegistration() = default;
};

class HidBus {
public:
    virtual ~HidBus() = default;

    // One snapshot of the HID interfaces present now, in a stable index order.
    virtual std::vector<HidInterfaceInfo> Enumerate() = 0;

    // Opens an interface of the last snapshot for blocking report input and
    // output, shared with other openers. Null when it cannot be opened.
    virtual HidDeviceHandle Open(const HidInterfaceInfo& interface) = 0;

    // Starts delivering arrival (kDeviceArrival) and removal
    // (kDeviceRemoveComplete) events to `onEvent`, which always runs on the
    // window's thread through `post`. Null when events cannot be followed.
    virtual std::unique_ptr<DeviceEventRegistration> RegisterForEvents(WindowThreadPost post, std::function<void(std::uint32_t event)> onEvent) = 0;
};
