// The real HID interfaces through hidapi, and udev hot-plug. The machines
// the tests run on have no HID devices and often no udev daemon, so these
// check the empty case and the plumbing, not real traffic.

#include "BusTestSupport.h"
#include "link/FindAdapter.h"
#include "platform/linux/HidapiBus.h"
#include "platform/linux/LinuxHidBus.h"
#include "platform/linux/UdevAction.h"
#include "platform/virtualbus/VirtualAdapterName.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

namespace {

TEST(UdevAction, OnlyAddAndRemoveAreDeviceEvents) {
    struct Case {
        const char* action;
        std::optional<std::uint32_t> event;
    };
    // The actions udev sends for hidraw nodes (see udev(7)).
    const Case cases[] = {
        {"add", kDeviceArrival}, {"remove", kDeviceRemoveComplete}, {"change", std::nullopt}, {"bind", std::nullopt}, {"unbind", std::nullopt},
        {"move", std::nullopt},  {"online", std::nullopt},          {"", std::nullopt},       {"Add", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(DeviceEventForUdevAction(c.action), c.event);
    }
}

TEST(HidapiBus, WithoutHidDevicesFindsNoAdapter) {
    HidapiBus bus;
    const std::vector<HidInterfaceInfo> listed = bus.Enumerate();
    for (const HidInterfaceInfo& interface : listed)
        EXPECT_FALSE(interface.path.empty());
    EXPECT_EQ(bus.Open({kAdapterVendorId, kAdapterProductId, "/dev/no-such-hidraw"}), nullptr);
    if (!listed.empty())
        GTEST_SKIP() << "this machine has HID devices";
    EXPECT_EQ(FindAdapter(bus), nullptr);
}

TEST(HidapiBus, EventRegistrationStartsAndEndsCleanly) {
    HidapiBus bus;
    PostQueue window;
    auto registration = bus.RegisterForEvents(window.Poster(), [](std::uint32_t) {});
    if (!registration)
        GTEST_SKIP() << "udev cannot be monitored here";
    registration.reset();  // wakes and joins the monitor thread; must not hang
}

// Points XDG_RUNTIME_DIR at a folder of the test's for its lifetime, so the
// program's bus never looks at the user's real runtime folder.
class ScopedRuntimeDir {
public:
    explicit ScopedRuntimeDir(const std::filesystem::path& folder) {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            previous_ = old;
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    ~ScopedRuntimeDir() {
        if (previous_)
            ::setenv("XDG_RUNTIME_DIR", previous_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }

private:
    std::optional<std::string> previous_;
};

TEST(LinuxHidBus, ListsVirtualAdaptersOfTheRuntimeFolderFirstAndOpensThem) {
    TempFolder runtime;
    ScopedRuntimeDir scoped(runtime.Path());
    const std::unique_ptr<HidBus> bus = MakeLinuxHidBus();
    TestAdapterSocket adapter(runtime.Path() / "pavlune" / "adapters", VirtualAdapterFileName(kAdapterVendorId, kAdapterProductId, "pad"));

    const std::vector<HidInterfaceInfo> listed = bus->Enumerate();
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed[0].path, "virtual:" + adapter.Path().native());
    for (std::size_t i = 1; i < listed.size(); ++i)
        EXPECT_TRUE(listed[i].path.starts_with("hidraw:")) << listed[i].path;
    EXPECT_NE(bus->Open(listed[0]), nullptr);
    EXPECT_TRUE(adapter.Accept().Valid());
}

}  // namespace
