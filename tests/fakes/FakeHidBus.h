#pragma once

// A HID bus for the logic tests: a list of interfaces the test sets, counted
// Enumerate and Open calls, devices it hands out and keeps track of, and
// device events the test fires.
//
// Open() hands out a FakeHidDevice for every interface that is listed and
// openable. Without a device factory the device answers from its own
// script; with one (for instance one that returns
// VirtualAdapter::OpenDevice()) it wraps what the factory returns, so the
// test still sees every write and every Close(). A factory returning null
// makes the open fail.
//
// Events go out as a real bus sends them: through the post function of the
// registration, so they run when the window's thread runs its posted calls.
// Nothing is delivered for a registration that has ended.
//
// Thread-safe.

#include "fakes/FakeHidDevice.h"
#include "link/AdapterIds.h"
#include "link/HidBus.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct FakeInterface {
    std::uint16_t vendorId = kAdapterVendorId;
    std::uint16_t productId = kAdapterProductId;
    std::string path;
    bool openable = true;
};

class FakeHidBus final : public HidBus {
public:
    using DeviceFactory = std::function<HidDeviceHandle(const HidInterfaceInfo& interface)>;

    FakeHidBus();
    ~FakeHidBus() override;
    FakeHidBus(const FakeHidBus&) = delete;
    FakeHidBus& operator=(const FakeHidBus&) = delete;

    // The interfaces present, in index order.
    void SetInterfaces(std::vector<FakeInterface> interfaces);
    void AddInterface(FakeInterface interface);
    // An openable interface with the adapter's IDs.
    void AddAdapter(std::string path);
    // Takes the interface off the list and unplugs every device opened on it.
    void RemoveInterface(const std::string& path);
    void SetDeviceFactory(DeviceFactory factory);

    // HidBus
    std::vector<HidInterfaceInfo> Enumerate() override;
    HidDeviceHandle Open(const HidInterfaceInfo& interface) override;
    std::unique_ptr<DeviceEventRegistration> RegisterForEvents(WindowThreadPost post, std::function<void(std::uint32_t event)> onEvent) override;

    // Posts `event` to every registration held. False when none is held.
    bool FireEvent(std::uint32_t event);
    // AddInterface, then an arrival event.
    void Plug(FakeInterface interface);
    // RemoveInterface, then a removal-complete event.
    void Unplug(const std::string& path);
    // Makes RegisterForEvents return null, as a bus that cannot follow events.
    void SetRegistrationFails(bool fails);

    bool RegistrationHeld() const;
    int RegistrationCount() const;  // registrations ever made
    int EnumerateCount() const;
    int OpenCount() const;  // Open calls, failed ones included
    // Every device handed out, in the order opened.
    std::vector<std::shared_ptr<FakeHidDevice>> OpenedDevices() const;
    // The devices handed out for `path`, in the order opened.
    std::vector<std::shared_ptr<FakeHidDevice>> OpenedDevices(const std::string& path) const;
    // "enumerate", "open PATH", "open PATH failed", "register", "unregister",
    // "event 0x8000", in order.
    std::vector<std::string> Log() const;
    void ClearLog();

private:
    struct Core;
    class Registration;
    std::shared_ptr<Core> core_;
};
