/*
 * Maps udev action strings to device event codes by exact, case-sensitive comparison.
 */
#include "platform/linux/UdevAction.h"

#include "link/HidBus.h"

std::optional<std::uint32_t> DeviceEventForUdevAction(std::string_view action) {
    if (action == "add")
        return kDeviceArrival;
    if (action == "remove")
        return kDeviceRemoveComplete;
    return std::nullopt;
}
