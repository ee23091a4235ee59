#include "link/FindAdapter.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

bool HasAdapterIds(const HidInterfaceInfo& interface) {
    return interface.vendorId == kAdapterVendorId && interface.productId == kAdapterProductId;
}

}  // namespace

HidDeviceHandle FindAdapter(HidBus& bus) {
    // One snapshot serves the whole scan: the bus lists the IDs with each
    // interface, so only candidates need to be opened, and a list that stays
    // put from first index to last cannot shift an interface past another.
    const std::vector<HidInterfaceInfo> interfaces = bus.Enumerate();
    const std::size_t visited = std::min(interfaces.size(), static_cast<std::size_t>(kHidScanCount));

    HidDeviceHandle found;
    for (std::size_t index = 0; index < visited; ++index) {
        const HidInterfaceInfo& interface = interfaces[index];
        if (!HasAdapterIds(interface))
            continue;
        HidDeviceHandle device = bus.Open(interface);
        if (!device)
            continue;
        // A later match wins; the earlier one's handle must not leak.
        if (found)
            found->Close();
        found = std::move(device);
    }
    return found;
}
