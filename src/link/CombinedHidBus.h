#pragma once

// Several buses seen as one. The interfaces of the members are listed in
// member order, so a member given later lists its interfaces at higher
// indexes. Each member's paths carry that member's prefix, by which Open
// routes an interface back to the bus that listed it. Events of every member
// reach the one handler, and one registration ends them all.

#include "link/HidBus.h"

#include <memory>
#include <string>
#include <vector>

class CombinedHidBus final : public HidBus {
public:
    struct Member {
        // Put before the member's paths, e.g. "virtual:". Prefixes must be
        // distinct and none may start another.
        std::string pathPrefix;
        std::unique_ptr<HidBus> bus;
    };

    explicit CombinedHidBus(std::vector<Member> members);

    std::vector<HidInterfaceInfo> Enumerate() override;
    // Null for a path that carries no member's prefix.
    HidDeviceHandle Open(const HidInterfaceInfo& interface) override;
    // Registers with every member; null only when no member could register.
    std::unique_ptr<DeviceEventRegistration> RegisterForEvents(WindowThreadPost post, std::function<void(std::uint32_t event)> onEvent) override;

private:
    std::vector<Member> members_;
};
