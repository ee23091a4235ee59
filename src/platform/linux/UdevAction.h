#pragma once

// What a udev action on a hidraw node means to the window.

#include <cstdint>
#include <optional>
#include <string_view>

// kDeviceArrival for "add", kDeviceRemoveComplete for "remove", nothing for
// every other action ("change", "bind", "unbind", ...).
std::optional<std::uint32_t> DeviceEventForUdevAction(std::string_view action);
