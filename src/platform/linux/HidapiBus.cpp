#include "platform/linux/HidapiBus.h"

#include "platform/linux/HidapiDevice.h"
#include "platform/linux/HidapiLibrary.h"
#include "platform/linux/UdevHidrawWatch.h"

#include <hidapi.h>
#include <utility>

std::vector<HidInterfaceInfo> HidapiBus::Enumerate() {
    std::vector<HidInterfaceInfo> interfaces;
    const auto lock = LockHidapiLibrary();
    hid_device_info* const list = hid_enumerate(0, 0);
    for (const hid_device_info* info = list; info != nullptr; info = info->next) {
        if (info->path != nullptr)
            interfaces.push_back({info->vendor_id, info->product_id, info->path});
    }
    hid_free_enumeration(list);
    return interfaces;
}

HidDeviceHandle HidapiBus::Open(const HidInterfaceInfo& interface) {
    hid_device* device = nullptr;
    {
        const auto lock = LockHidapiLibrary();
        device = hid_open_path(interface.path.c_str());
    }
    if (device == nullptr)
        return nullptr;
    return std::make_shared<HidapiDevice>(device);
}

std::unique_ptr<DeviceEventRegistration> HidapiBus::RegisterForEvents(WindowThreadPost post, std::function<void(std::uint32_t event)> onEvent) {
    return WatchHidrawDevices(std::move(post), std::move(onEvent));
}
