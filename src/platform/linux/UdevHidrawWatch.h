#pragma once

// Follows hidraw nodes being added and removed, through a libudev monitor
// on a thread of its own.

#include "link/HidBus.h"

#include <cstdint>
#include <functional>
#include <memory>

// Listens on the udev daemon's netlink group where a udev daemon runs, and
// on the kernel's own group otherwise (containers have no daemon). Null
// when no monitor can be set up.
std::unique_ptr<DeviceEventRegistration> WatchHidrawDevices(WindowThreadPost post, std::function<void(std::uint32_t event)> onEvent);
