#include "platform/virtualbus/VirtualSocketBus.h"

#include "platform/virtualbus/VirtualAdapterName.h"
#include "platform/virtualbus/VirtualBusDirectory.h"
#include "platform/virtualbus/VirtualBusWatch.h"
#include "platform/virtualbus/VirtualSocketDevice.h"

#include <algorithm>
#include <system_error>
#include <utility>

VirtualSocketBus::VirtualSocketBus(std::filesystem::path directory) : directory_(directory.lexically_normal()) {
    // Without a trailing separator, so that it equals the parent path of
    // every socket path listed.
    if (!directory_.has_filename() && directory_.has_relative_path())
        directory_ = directory_.parent_path();
    // A failure shows up as a folder that is not private: nothing listed.
    CreateVirtualBusDirectory(directory_);
}

std::vector<HidInterfaceInfo> VirtualSocketBus::Enumerate() {
    std::vector<HidInterfaceInfo> interfaces;
    if (!VirtualBusDirectoryIsPrivate(directory_))
        return interfaces;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directory_, error), end; !error && entry != end; entry.increment(error)) {
        const auto name = ParseVirtualAdapterName(entry->path().filename().native());
        // An entry that vanished since the folder was read is simply skipped.
        std::error_code gone;
        if (!name || !entry->is_socket(gone))
            continue;
        interfaces.push_back({name->vendorId, name->productId, entry->path().native()});
    }
    std::sort(interfaces.begin(), interfaces.end(), [](const HidInterfaceInfo& a, const HidInterfaceInfo& b) { return a.path < b.path; });
    return interfaces;
}

HidDeviceHandle VirtualSocketBus::Open(const HidInterfaceInfo& interface) {
    // Only sockets of this bus's own folder, and only while it is private.
    const std::filesystem::path path(interface.path);
    if (path.parent_path() != directory_ || !ParseVirtualAdapterName(path.filename().native()) || !VirtualBusDirectoryIsPrivate(directory_))
        return nullptr;
    return VirtualSocketDevice::Connect(path);
}

std::unique_ptr<DeviceEventRegistration> VirtualSocketBus::RegisterForEvents(WindowThreadPost post, std::function<void(std::uint32_t event)> onEvent) {
    CreateVirtualBusDirectory(directory_);
    return WatchVirtualBusDirectory(directory_, std::move(post), std::move(onEvent));
}
