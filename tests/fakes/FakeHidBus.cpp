/*
 * Provides a scriptable HID bus for tests, with all state in one shared Core guarded by a single
 * mutex so handles and posted calls can reach it from any thread. Open looks the path up in the
 * interface list, calls the device factory outside the lock, and wraps the result in a
 * FakeHidDevice that it records; RemoveInterface later unplugs those recorded devices.
 * RegisterForEvents adds a record and returns a Registration that marks the record inactive when
 * destroyed. FireEvent posts one call per active record, and each call rechecks its record under
 * the lock before running the handler, so an ended registration or a destroyed bus runs no
 * handler. Enumerate, Open, register, unregister and event calls are appended to a log.
 */
#include "fakes/FakeHidBus.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

// Registrations share the bus's state, so one that outlives the bus ends
// cleanly.
struct FakeHidBus::Core {
    // Records are never erased, only marked inactive, so ids stay unique and RegistrationCount
    // counts every registration ever made.
    struct RegistrationRecord {
        int id = 0;
        WindowThreadPost post;
        std::function<void(std::uint32_t)> onEvent;
        bool active = true;
    };

    // Mutable so that the const queries can still lock it.
    mutable std::mutex mutex;
    std::vector<FakeInterface> interfaces;
    DeviceFactory factory;
    std::vector<std::shared_ptr<FakeHidDevice>> opened;
    std::vector<RegistrationRecord> registrations;
    std::vector<std::string> log;
    int enumerateCount = 0;
    int openCount = 0;
    bool registrationFails = false;

    // Linear search by id. The returned pointer points into the vector, so it is only good while
    // the lock is held and nothing is pushed onto registrations.
    RegistrationRecord* Find(int id) {
        for (RegistrationRecord& record : registrations)
            if (record.id == id)
                return &record;
        return nullptr;
    }
};

// Shares ownership of Core, so destroying a Registration after the bus is gone still finds its
// record.
class FakeHidBus::Registration final : public DeviceEventRegistration {
public:
    Registration(std::shared_ptr<Core> core, int id) : core_(std::move(core)), id_(id) {}
    ~Registration() override {
        // A handler may destroy its own registration from inside the posted call. This does not
        // deadlock, because the posted call releases the mutex before it invokes onEvent.
        std::lock_guard lock(core_->mutex);
        if (Core::RegistrationRecord* record = core_->Find(id_)) {
            record->active = false;
            core_->log.push_back("unregister");
        }
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    std::shared_ptr<Core> core_;
    int id_;
};

FakeHidBus::FakeHidBus() : core_(std::make_shared<Core>()) {
}

FakeHidBus::~FakeHidBus() = default;

void FakeHidBus::SetInterfaces(std::vector<FakeInterface> interfaces) {
    std::lock_guard lock(core_->mutex);
    core_->interfaces = std::move(interfaces);
}

void FakeHidBus::AddInterface(FakeInterface interface) {
    std::lock_guard lock(core_->mutex);
    core_->interfaces.push_back(std::move(interface));
}

void FakeHidBus::AddAdapter(std::string path) {
    FakeInterface interface;
    interface.path = std::move(path);
    AddInterface(std::move(interface));
}

void FakeHidBus::RemoveInterface(const std::string& path) {
    // Devices are collected under the lock and unplugged after it is released, so Unplug never
    // runs while the bus mutex is held.
    std::vector<std::shared_ptr<FakeHidDevice>> toUnplug;
    {
        std::lock_guard lock(core_->mutex);
        // Removes every entry with this path, duplicates included.
        std::erase_if(core_->interfaces, [&](const FakeInterface& interface) { return interface.path == path; });
        for (const auto& device : core_->opened)
            if (device->Path() == path)
                toUnplug.push_back(device);
    }
    for (const auto& device : toUnplug)
        device->Unplug();
}

void FakeHidBus::SetDeviceFactory(DeviceFactory factory) {
    std::lock_guard lock(core_->mutex);
    core_->factory = std::move(factory);
}

std::vector<HidInterfaceInfo> FakeHidBus::Enumerate() {
    std::lock_guard lock(core_->mutex);
    ++core_->enumerateCount;
    core_->log.push_back("enumerate");
    std::vector<HidInterfaceInfo> snapshot;
    snapshot.reserve(core_->interfaces.size());
    for (const FakeInterface& interface : core_->interfaces)
        snapshot.push_back({interface.vendorId, interface.productId, interface.path});
    return snapshot;
}

HidDeviceHandle FakeHidBus::Open(const HidInterfaceInfo& interface) {
    // The factory is copied under the lock, so the unlocked call uses a stable copy even if
    // SetDeviceFactory replaces it at the same time.
    DeviceFactory factory;
    bool openable = false;
    {
        std::lock_guard lock(core_->mutex);
        ++core_->openCount;
        const auto listed =
            std::find_if(core_->interfaces.begin(), core_->interfaces.end(), [&](const FakeInterface& candidate) { return candidate.path == interface.path; });
        // An unlisted path, or one with openable false, fails without calling the factory, yet it
        // still counts toward OpenCount.
        openable = listed != core_->interfaces.end() && listed->openable;
        factory = core_->factory;
    }
    // The factory runs unlocked: it may be slow or call back into the test.
    HidDeviceHandle inner;
    // With no factory, inner stays null and the FakeHidDevice is built without an inner device.
    if (openable && factory) {
        inner = factory(interface);
        openable = inner != nullptr;
    }
    std::lock_guard lock(core_->mutex);
    if (!openable) {
        core_->log.push_back("open " + interface.path + " failed");
        return nullptr;
    }
    auto device = std::make_shared<FakeHidDevice>(interface.path, std::move(inner));
    core_->opened.push_back(device);
    core_->log.push_back("open " + interface.path);
    return device;
}

std::unique_ptr<DeviceEventRegistration> FakeHidBus::RegisterForEvents(WindowThreadPost post, std::function<void(std::uint32_t event)> onEvent) {
    std::lock_guard lock(core_->mutex);
    if (core_->registrationFails)
        return nullptr;
    // Ids run 1, 2, 3, and so on. They stay unique because records are never removed.
    const int id = static_cast<int>(core_->registrations.size()) + 1;
    core_->registrations.push_back({id, std::move(post), std::move(onEvent), true});
    core_->log.push_back("register");
    return std::make_unique<Registration>(core_, id);
}

bool FakeHidBus::FireEvent(std::uint32_t event) {
    std::vector<std::pair<int, WindowThreadPost>> targets;
    {
        std::lock_guard lock(core_->mutex);
        // Formats the code as four or more hex digits; for example, 0x8000 is logged as "event
        // 0x8000". Sixteen bytes is more than enough for any 32-bit value.
        char code[16];
        std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(event));
        core_->log.push_back(std::string("event ") + code);
        // Only the targets are gathered under the lock. Posting happens after release, so a post
        // function that runs the call at once can take the lock again.
        for (const auto& record : core_->registrations)
            if (record.active)
                targets.emplace_back(record.id, record.post);
    }
    for (auto& [id, post] : targets) {
        // A weak pointer means a queued call does not keep Core alive; once the bus and every
        // registration are gone, the call simply returns.
        std::weak_ptr<Core> weakCore = core_;
        post([weakCore, registrationId = id, event] {
            const std::shared_ptr<Core> core = weakCore.lock();
            if (!core)
                return;
            std::function<void(std::uint32_t)> onEvent;
            {
                std::lock_guard lock(core->mutex);
                // The check is repeated when the call runs, because a registration can end after
                // the post but before the window runs it.
                const Core::RegistrationRecord* record = core->Find(registrationId);
                if (!record || !record->active)
                    return;
                // onEvent is copied so that it runs unlocked, which lets the handler reset its
                // registration or call back into the bus.
                onEvent = record->onEvent;
            }
            onEvent(event);
        });
    }
    // Returns true when at least one registration was active at the moment of firing, even if that
    // registration ends before its call runs.
    return !targets.empty();
}

void FakeHidBus::Plug(FakeInterface interface) {
    AddInterface(std::move(interface));
    // The interface is listed before the event goes out, so a handler that enumerates already sees
    // it.
    FireEvent(kDeviceArrival);
}

void FakeHidBus::Unplug(const std::string& path) {
    // The interface is unlisted and its devices are unplugged before the removal event goes out.
    RemoveInterface(path);
    FireEvent(kDeviceRemoveComplete);
}

void FakeHidBus::SetRegistrationFails(bool fails) {
    std::lock_guard lock(core_->mutex);
    core_->registrationFails = fails;
}

bool FakeHidBus::RegistrationHeld() const {
    std::lock_guard lock(core_->mutex);
    return std::any_of(core_->registrations.begin(), core_->registrations.end(), [](const auto& record) { return record.active; });
}

int FakeHidBus::RegistrationCount() const {
    std::lock_guard lock(core_->mutex);
    return static_cast<int>(core_->registrations.size());
}

int FakeHidBus::EnumerateCount() const {
    std::lock_guard lock(core_->mutex);
    return core_->enumerateCount;
}

int FakeHidBus::OpenCount() const {
    std::lock_guard lock(core_->mutex);
    return core_->openCount;
}

std::vector<std::shared_ptr<FakeHidDevice>> FakeHidBus::OpenedDevices() const {
    std::lock_guard lock(core_->mutex);
    // Returns a copy; entries are never removed, so devices that have been unplugged are still
    // included.
    return core_->opened;
}

std::vector<std::shared_ptr<FakeHidDevice>> FakeHidBus::OpenedDevices(const std::string& path) const {
    std::lock_guard lock(core_->mutex);
    std::vector<std::shared_ptr<FakeHidDevice>> matching;
    for (const auto& device : core_->opened)
        if (device->Path() == path)
            matching.push_back(device);
    return matching;
}

std::vector<std::string> FakeHidBus::Log() const {
    std::lock_guard lock(core_->mutex);
    return core_->log;
}

void FakeHidBus::ClearLog() {
    std::lock_guard lock(core_->mutex);
    core_->log.clear();
}
