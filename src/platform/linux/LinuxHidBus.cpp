/*
 * Builds the program's Linux bus from two members, each with its own path prefix.
 */
#include "platform/linux/LinuxHidBus.h"

#include "link/CombinedHidBus.h"
#include "platform/linux/HidapiBus.h"
#include "platform/virtualbus/VirtualBusDirectory.h"
#include "platform/virtualbus/VirtualSocketBus.h"

#include <utility>
#include <vector>

std::unique_ptr<HidBus> MakeLinuxHidBus() {
    std::vector<CombinedHidBus::Member> members;
    // This member is listed first, so its interfaces get lower indexes, and FindAdapter's
    // highest-index rule then prefers a real adapter.
    members.push_back({"virtual:", std::make_unique<VirtualSocketBus>(DefaultVirtualBusDirectory())});
    members.push_back({"hidraw:", std::make_unique<HidapiBus>()});
    return std::make_unique<CombinedHidBus>(std::move(members));
}
