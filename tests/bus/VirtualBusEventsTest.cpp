// Plug and unplug events of the virtual-adapter bus, and the end of a
// registration.

#include "BusTestSupport.h"
#include "platform/virtualbus/VirtualBusWatch.h"
#include "platform/virtualbus/VirtualSocketBus.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

class VirtualBusEventsTest : public testing::Test {
protected:
    TempFolder temp;
    // Members are initialised in declaration order: folder is computed from temp, and bus is built
    // from folder, so this order must stay.
    std::filesystem::path folder = temp.Path() / "adapters";
    VirtualSocketBus bus{folder};
    // The handler runs only when the test drives this queue (RunUntil, RunPending); the second
    // test relies on this to end a registration between posting and running.
    PostQueue window;
    std::vector<std::uint32_t> events;

    std::unique_ptr<DeviceEventRegistration> Register() {
        return bus.RegisterForEvents(window.Poster(), [this](std::uint32_t event) { events.push_back(event); });
    }
    bool RunUntilEvents(std::size_t count) {
        // Waits with >= so that an extra event still ends the wait; callers then compare the whole
        // events vector to catch any extra or reordered entry.
        return window.RunUntil([&] { return events.size() >= count; });
    }
};

TEST_F(VirtualBusEventsTest, PlugAndUnplugGiveOneEventEach) {
    auto registration = Register();
    ASSERT_NE(registration, nullptr);

    TestAdapterSocket adapter(folder, "1209-7a56-pad.sock");  // bound under a dot name, renamed into place
    ASSERT_TRUE(RunUntilEvents(1));
    EXPECT_EQ(events, std::vector<std::uint32_t>{kDeviceArrival});

    // Entries that are not adapters come and go unnoticed...
    std::ofstream(folder / "notes.txt") << "x";
    std::filesystem::remove(folder / "notes.txt");
    TestAdapterSocket hidden(folder, ".1209-7a56-hidden.sock");
    hidden.Unplug();
    // ...so the next event is the removal, and nothing came between.
    adapter.Unplug();
    ASSERT_TRUE(RunUntilEvents(2));
    EXPECT_EQ(events, (std::vector<std::uint32_t>{kDeviceArrival, kDeviceRemoveComplete}));

    // Moving a socket in and out counts as plugging and unplugging.
    TestAdapterSocket moved(temp.Path(), "1209-7a56-moved.sock");
    // Moving the socket in from outside the folder counts as an arrival; moving it out to a
    // non-adapter path outside counts as a removal. Together they add events three and four.
    std::filesystem::rename(moved.Path(), folder / "1209-7a56-moved.sock");
    std::filesystem::rename(folder / "1209-7a56-moved.sock", temp.Path() / "away.sock");
    ASSERT_TRUE(RunUntilEvents(4));
    EXPECT_EQ(events, (std::vector<std::uint32_t>{kDeviceArrival, kDeviceRemoveComplete, kDeviceArrival, kDeviceRemoveComplete}));
}

TEST_F(VirtualBusEventsTest, NoEventReachesTheHandlerOnceTheRegistrationIsGone) {
    auto registration = Register();
    ASSERT_NE(registration, nullptr);
    TestAdapterSocket adapter(folder, "1209-7a56-pad.sock");
    // The arrival is posted but the window has not run it yet.
    ASSERT_TRUE(window.WaitForPending());
    // The registration ends after the arrival is already queued, which checks that a posted event
    // is dropped, not only that later events go unposted.
    registration.reset();
    window.RunPending();
    EXPECT_TRUE(events.empty());

    // The watcher has stopped: nothing more is even posted.
    adapter.Unplug();
    TestAdapterSocket another(folder, "1209-7a56-another.sock");
    // The fixed pause gives a still-running watcher time to post; the test can only catch a late
    // post that arrives within this delay.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(window.Pending(), 0u);
}

TEST_F(VirtualBusEventsTest, TheHandlerMayEndItsOwnRegistration) {
    std::unique_ptr<DeviceEventRegistration> registration;
    // The handler captures registration by reference and resets it from inside the call,
    // destroying the registration while its own handler is running.
    registration = bus.RegisterForEvents(window.Poster(), [&](std::uint32_t event) {
        events.push_back(event);
        registration.reset();
    });
    ASSERT_NE(registration, nullptr);
    TestAdapterSocket first(folder, "1209-7a56-a.sock");
    // Two adapters give two arrivals. Only the first may reach the handler, because handling it
    // ends the registration.
    TestAdapterSocket second(folder, "1209-7a56-b.sock");
    ASSERT_TRUE(RunUntilEvents(1));
    EXPECT_EQ(registration, nullptr);
    // Runs whatever was queued for the second arrival; the count must stay at one.
    window.RunPending();
    EXPECT_EQ(events.size(), 1u);
}

TEST(VirtualBusWatch, TranslatesDirectoryChangesOfAdapterNamesOnly) {
    struct Case {
        std::uint32_t mask;
        const char* name;
        std::optional<std::uint32_t> event;
    };
    // Only create or move-in events map to an arrival, and only delete or move-out events map to a
    // removal, each for an adapter-form name. Dot names, other names, directories (IN_ISDIR) and
    // attribute changes give nullopt.
    const Case cases[] = {
        {IN_CREATE, "1209-7a56-pad.sock", kDeviceArrival},
        {IN_MOVED_TO, "1209-7a56-pad.sock", kDeviceArrival},
        {IN_DELETE, "1209-7a56-pad.sock", kDeviceRemoveComplete},
        {IN_MOVED_FROM, "1209-7a56-pad.sock", kDeviceRemoveComplete},
        {IN_CREATE, ".1209-7a56-pad.sock", std::nullopt},
        {IN_MOVED_FROM, ".1209-7a56-pad.sock", std::nullopt},
        {IN_CREATE, "README", std::nullopt},
        {IN_CREATE | IN_ISDIR, "1209-7a56-pad.sock", std::nullopt},
        {IN_ATTRIB, "1209-7a56-pad.sock", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " mask " << std::hex << c.mask);
        EXPECT_EQ(DeviceEventForDirectoryChange(c.mask, c.name), c.event);
    }
}

}  // namespace
