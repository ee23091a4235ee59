/*
 * Lists and opens hidraw interfaces through hidapi, holding the library-wide lock around each
 * enumerate and open call. Event watching is handed to the udev hidraw watch.
 */
#include "platform/linux/HidapiBus.h"

#include "platform/linux/HidapiDevice.h"
#include "platform/linux/HidapiLibrary.h"
#include "platform/linux/UdevHidrawWatch.h"

#include <hidapi.h>
#include <memory>
#include <utility>

namespace {

// hid_enumerate() hands over a list that only hid_free_enumeration() may
// free; this frees it on every way out of Enumerate().
struct EnumerationDeleter {
    void operator()(hid_device_info* list) const { hid_free_enumeration(list); }
};
using Enumeration = std::unique_ptr<hid_device_info, EnumerationDeleter>;

}  // namespace

std::vector<HidInterfaceInfo> HidapiBus::Enumerate() {
    std::vector<HidInterfaceInfo> interfaces;
    const auto lock = LockHidapiLibrary();
    // hid_enumerate(0, 0) asks for every vendor and product. The deleter frees the list even if
    // push_back throws.
    const Enumeration list(hid_enumerate(0, 0));
    for (const hid_device_info* info = list.get(); info != nullptr; info = info->next) {
        // Entries without a path are skipped, since Open would have nothing to reach them by.
        if (info->path != nullptr)
            interfaces.push_back({info->vendor_id, info->product_id, info->path});
    }
    return interfaces;
}

HidDeviceHandle HidapiBus::Open(const HidInterfaceInfo& interface) {
    hid_device* device = nullptr;
    {
        const auto lock = LockHidapiLibrary();
        device = hid_open_path(interface.path.c_str());
    }
    // The library lock has already been released here. The new HidapiDevice serialises its own
    // calls under its own lock.
    if (device == nullptr)
        return nullptr;
    return std::make_shared<HidapiDevice>(device);
}

std::unique_ptr<DeviceEventRegistration> HidapiBus::RegisterForEvents(WindowThreadPost post, std::function<void(std::uint32_t event)> onEvent) {
    return WatchHidrawDevices(std::move(post), std::move(onEvent));
}
