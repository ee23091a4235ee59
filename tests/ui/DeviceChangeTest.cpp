// The hot-plug handler: what each device event does to the view, to the
// adapter handle held and to the handles a scan opens. The bus lists the
// adapter as "stick" when it is present, beside an unrelated keyboard.

#include "WindowExpectations.h"
#include "fakes/FakeHidBus.h"
#include "fakes/FakeWindowPort.h"
#include "ui/PavluneDlg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

constexpr std::uint32_t kQueryRemove = 0x8001;
constexpr std::uint32_t kDevNodesChanged = 0x0007;

enum class Shows { Nothing, Connected, Disconnected };

struct EventCase {
    const char* name;
    bool adapterAtStart;
    bool adapterAtEvent;
    std::uint32_t event;
    Shows shows;     // Nothing: no call reaches the window at all
    bool scans;      // whether the handler looked at the bus
    bool heldAfter;  // whether `adapter` holds a handle afterwards
};

// Names the case in test output in place of its bytes.
void PrintTo(const EventCase& c, std::ostream* os) {
    *os << c.name;
}

class DeviceEvent : public testing::TestWithParam<EventCase> {
protected:
    FakeWindowPort port;
    FakeHidBus bus;
};

TEST_P(DeviceEvent, FollowsTheAdapterWithoutTouchingEnableStateOrStatus) {
    const EventCase& c = GetParam();
    bus.AddInterface(FakeInterface{0x046D, 0xC31C, "keyboard", true});
    if (c.adapterAtStart)
        bus.AddAdapter("stick");
    CPavluneDlg dialog(port, bus);
    dialog.OnInitDialog();
    // As in the middle of a transfer whose status text shows: the event
    // must leave both alone.
    dialog.LockControls();
    dialog.ShowStatus(true);
    const HidDeviceHandle heldBefore = dialog.State().adapter.Get();
    if (c.adapterAtEvent && !c.adapterAtStart)
        bus.AddAdapter("stick");
    if (!c.adapterAtEvent && c.adapterAtStart)
        bus.RemoveInterface("stick");
    const auto controlsBefore = port.Controls();
    const int scansBefore = bus.EnumerateCount();
    port.ClearLog();

    EXPECT_TRUE(dialog.OnDeviceChange(c.event, 0));

    switch (c.shows) {
        case Shows::Nothing:
            EXPECT_TRUE(port.Log().empty());
            EXPECT_EQ(port.Controls(), controlsBefore);
            break;
        case Shows::Connected:
            EXPECT_TRUE(ShowsView(port, View::Connected));
            break;
        case Shows::Disconnected:
            EXPECT_TRUE(ShowsView(port, View::Disconnected));
            break;
    }
    EXPECT_TRUE(OperationControlsEnabled(port, false));
    EXPECT_TRUE(port.Control(IDC_STATUS).shown);
    EXPECT_EQ(bus.EnumerateCount() - scansBefore, c.scans ? 1 : 0);

    const HidDeviceHandle heldAfter = dialog.State().adapter.Get();
    EXPECT_EQ(heldAfter != nullptr, c.heldAfter);
    if (heldBefore && c.heldAfter) {
        EXPECT_EQ(heldAfter, heldBefore) << "a handle held is kept, never replaced by a probe";
    }
    // Nothing the handler opened or dropped may stay open, and the handle
    // kept must stay open.
    for (const auto& device : bus.OpenedDevices()) {
        if (device == heldAfter) {
            EXPECT_FALSE(device->Closed());
        } else {
            EXPECT_EQ(device->CloseCount(), 1) << "a handle opened on " << device->Path() << " leaked or was closed twice";
        }
    }
}

const EventCase kEventCases[] = {
    {"ArrivalWithNoneHeldFindsTheAdapter", false, true, kDeviceArrival, Shows::Connected, true, true},
    {"ArrivalOfAnotherDeviceWithNoneHeld", false, false, kDeviceArrival, Shows::Nothing, true, false},
    {"ArrivalWhileHeldDoesNotScan", true, true, kDeviceArrival, Shows::Nothing, false, true},
    {"RemovalOfAnotherDeviceKeepsTheHandle", true, true, kDeviceRemoveComplete, Shows::Nothing, true, true},
    {"RemovalOfTheAdapter", true, false, kDeviceRemoveComplete, Shows::Disconnected, true, false},
    {"RemovalWithNoneHeldAndNonePresent", false, false, kDeviceRemoveComplete, Shows::Disconnected, true, false},
    {"OtherCodeWithAdapterHeld", true, true, kQueryRemove, Shows::Nothing, false, true},
    {"OtherCodeWithNoneHeld", false, true, kDevNodesChanged, Shows::Nothing, false, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, DeviceEvent, testing::ValuesIn(kEventCases), [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(DeviceChangeTest, EventsArriveThroughTheWindowThreadQueue) {
    FakeWindowPort port;
    FakeHidBus bus;
    CPavluneDlg dialog(port, bus);
    dialog.OnInitDialog();

    bus.Plug(FakeInterface{kAdapterVendorId, kAdapterProductId, "stick", true});
    EXPECT_TRUE(ShowsView(port, View::Disconnected)) << "an event runs only when the window's thread gets to it";
    EXPECT_EQ(port.RunPending(), 1);
    EXPECT_TRUE(ShowsView(port, View::Connected));

    bus.Unplug("stick");
    port.RunPending();
    EXPECT_TRUE(ShowsView(port, View::Disconnected));
    EXPECT_FALSE(dialog.State().adapter.Held());
    EXPECT_EQ(port.OffThreadCalls(), 0);
}

}  // namespace
