/*
 * Presents several buses as one. Enumerate tags each member's paths with that member's prefix, and
 * Open strips the first matching prefix so the interface goes back to the member that listed it.
 * RegisterForEvents bundles the members' registrations into one object that owns every part.
 */
#include "link/CombinedHidBus.h"

#include <utility>

namespace {

class CombinedRegistration final : public DeviceEventRegistration {
public:
    explicit CombinedRegistration(std::vector<std::unique_ptr<DeviceEventRegistration>> parts) : parts_(std::move(parts)) {}

private:
    std::vector<std::unique_ptr<DeviceEventRegistration>> parts_;
};

}  // namespace

CombinedHidBus::CombinedHidBus(std::vector<Member> members) : members_(std::move(members)) {
}

std::vector<HidInterfaceInfo> CombinedHidBus::Enumerate() {
    std::vector<HidInterfaceInfo> interfaces;
    for (const Member& member : members_) {
        for (HidInterfaceInfo& interface : member.bus->Enumerate()) {
            // The prefix goes at the front so that Open can route by starts_with; for example,
            // "/dev/hidraw3" listed by the hidraw member becomes "hidraw:/dev/hidraw3".
            interface.path.insert(0, member.pathPrefix);
            interfaces.push_back(std::move(interface));
        }
    }
    return interfaces;
}

HidDeviceHandle CombinedHidBus::Open(const HidInterfaceInfo& interface) {
    for (const Member& member : members_) {
        if (interface.path.starts_with(member.pathPrefix)) {
            // The member gets a copy with the prefix removed, so it sees the path exactly as it
            // listed it, and the caller's info is left unchanged.
            HidInterfaceInfo own = interface;
            own.path.erase(0, member.pathPrefix.size());
            return member.bus->Open(own);
        }
    }
    return nullptr;
}

std::unique_ptr<DeviceEventRegistration> CombinedHidBus::RegisterForEvents(WindowThreadPost post, std::function<void(std::uint32_t event)> onEvent) {
    std::vector<std::unique_ptr<DeviceEventRegistration>> parts;
    for (const Member& member : members_) {
        if (auto part = member.bus->RegisterForEvents(post, onEvent))
            parts.push_back(std::move(part));
    }
    if (parts.empty())
        return nullptr;
    return std::make_unique<CombinedRegistration>(std::move(parts));
}
