// Joining buses: index order, path routing, and events, over the tests'
// fake bus.

#include "BusTestSupport.h"
#include "fakes/FakeHidBus.h"
#include "link/CombinedHidBus.h"
#include "link/FindAdapter.h"

#include <gtest/gtest.h>

namespace {

// Joins two fake buses in the order virtual: then hidraw:, keeping raw pointers so each member can
// be set up and inspected after ownership moves into `combined`.
class CombinedHidBusTest : public testing::Test {
protected:
    CombinedHidBusTest() {
        auto virtualBus = std::make_unique<FakeHidBus>();
        auto realBus = std::make_unique<FakeHidBus>();
        virtualMember = virtualBus.get();
        realMember = realBus.get();
        std::vector<CombinedHidBus::Member> members;
        members.push_back({"virtual:", std::move(virtualBus)});
        members.push_back({"hidraw:", std::move(realBus)});
        combined = std::make_unique<CombinedHidBus>(std::move(members));
    }

    FakeHidBus* virtualMember = nullptr;  // owned by `combined`
    FakeHidBus* realMember = nullptr;
    std::unique_ptr<CombinedHidBus> combined;
};

// Every entry of the first member comes before any of the second, each path gains its member's
// prefix, and the vendor and product IDs pass through unchanged.
TEST_F(CombinedHidBusTest, ListsMembersInOrderWithTheirPrefixes) {
    virtualMember->AddAdapter("/run/a.sock");
    virtualMember->AddInterface({0x0001, 0x0002, "/run/b.sock", true});
    realMember->AddAdapter("/dev/hidraw3");

    const std::vector<HidInterfaceInfo> listed = combined->Enumerate();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].path, "virtual:/run/a.sock");
    EXPECT_EQ(listed[1].path, "virtual:/run/b.sock");
    EXPECT_EQ(listed[1].vendorId, 0x0001);
    EXPECT_EQ(listed[1].productId, 0x0002);
    EXPECT_EQ(listed[2].path, "hidraw:/dev/hidraw3");
}

TEST_F(CombinedHidBusTest, OpenGoesToTheMemberThatListedThePath) {
    // The same path on both members: only the prefix tells them apart.
    virtualMember->AddAdapter("/x");
    realMember->AddAdapter("/x");

    // The prefix is stripped before the member sees the path, as its log "open /x" shows.
    EXPECT_NE(combined->Open({kAdapterVendorId, kAdapterProductId, "hidraw:/x"}), nullptr);
    EXPECT_EQ(realMember->Log(), (std::vector<std::string>{"open /x"}));
    EXPECT_TRUE(virtualMember->Log().empty());

    // A path with no prefix or an unknown one opens nothing on either member, so the total stays
    // at the one open above.
    EXPECT_EQ(combined->Open({kAdapterVendorId, kAdapterProductId, "/x"}), nullptr);
    EXPECT_EQ(combined->Open({kAdapterVendorId, kAdapterProductId, "usb:/x"}), nullptr);
    EXPECT_EQ(virtualMember->OpenCount() + realMember->OpenCount(), 1);
}

// FindAdapter opens the virtual adapter too, since it is listed first, but closes it and returns
// the device of the real member.
TEST_F(CombinedHidBusTest, ARealAdapterWinsOverAVirtualOne) {
    virtualMember->AddAdapter("/run/pad.sock");
    realMember->AddAdapter("/dev/hidraw0");
    const HidDeviceHandle found = FindAdapter(*combined);
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(realMember->OpenedDevices().size(), 1u);
    EXPECT_EQ(found, realMember->OpenedDevices()[0]);
    EXPECT_TRUE(virtualMember->OpenedDevices().at(0)->Closed());
}

// Members' events reach the handler only when the queue runs, in the order they were fired;
// dropping the single registration releases it on both members.
TEST_F(CombinedHidBusTest, OneRegistrationCarriesAndEndsEveryMembersEvents) {
    PostQueue window;
    std::vector<std::uint32_t> events;
    auto registration = combined->RegisterForEvents(window.Poster(), [&](std::uint32_t event) { events.push_back(event); });
    ASSERT_NE(registration, nullptr);
    EXPECT_TRUE(virtualMember->RegistrationHeld());
    EXPECT_TRUE(realMember->RegistrationHeld());

    virtualMember->FireEvent(kDeviceArrival);
    realMember->FireEvent(kDeviceRemoveComplete);
    window.RunPending();
    EXPECT_EQ(events, (std::vector<std::uint32_t>{kDeviceArrival, kDeviceRemoveComplete}));

    registration.reset();
    EXPECT_FALSE(virtualMember->RegistrationHeld());
    EXPECT_FALSE(realMember->RegistrationHeld());
}

// A member that fails to register is skipped and the registration still succeeds; null comes back
// only when no member can register.
TEST_F(CombinedHidBusTest, AMemberThatCannotRegisterIsLeftOut) {
    PostQueue window;
    virtualMember->SetRegistrationFails(true);
    auto registration = combined->RegisterForEvents(window.Poster(), [](std::uint32_t) {});
    ASSERT_NE(registration, nullptr);
    EXPECT_TRUE(realMember->RegistrationHeld());

    registration.reset();
    realMember->SetRegistrationFails(true);
    EXPECT_EQ(combined->RegisterForEvents(window.Poster(), [](std::uint32_t) {}), nullptr);
}

}  // namespace
