// FindAdapter's choice among the interfaces of one bus snapshot. Every
// fixture here is a hand-made interface list, built to put a match, a
// near-miss or a failure at a chosen index.

#include "fakes/FakeHidBus.h"
#include "link/FindAdapter.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Checks which device FindAdapter returns from one FakeHidBus snapshot and what it does with each
// handle it opens along the way. Adapter and Other build interfaces with or without the adapter's
// vendor and product IDs; the last field says whether opening that interface succeeds. Selection
// cases expect one enumeration per call, opens only where both IDs match, the last openable match
// returned and every other handle opened closed once. Scan-limit cases place the adapter after n
// other interfaces to show that index 255 and beyond is never opened.
FakeInterface Adapter(std::string path) {
    return FakeInterface{kAdapterVendorId, kAdapterProductId, std::move(path), true};
}

// Defaults to IDs that are not the adapter's; keeping one of the adapter's IDs and changing the
// other builds a near-miss.
FakeInterface Other(std::string path, std::uint16_t vendorId = 0x046D, std::uint16_t productId = 0xC52B) {
    return FakeInterface{vendorId, productId, std::move(path), true};
}

// One selection case: its interface list, and what the scan must return, hand out and try to open.
struct SelectionCase {
    const char* name;
    std::vector<FakeInterface> interfaces;
    std::optional<std::string> found;  // the path whose device is returned
    std::vector<std::string> opened;   // every device handed out, in order
    int openCalls;                     // failed opens included
};

// Names the case in test output in place of its bytes.
void PrintTo(const SelectionCase& c, std::ostream* os) {
    *os << c.name;
}

class FindAdapterSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(FindAdapterSelection, ReturnsTheRightDeviceAndClosesEveryOther) {
    const SelectionCase& c = GetParam();
    FakeHidBus bus;
    bus.SetInterfaces(c.interfaces);

    const HidDeviceHandle result = FindAdapter(bus);

    EXPECT_EQ(bus.EnumerateCount(), 1) << "one snapshot per scan";
    std::vector<std::string> openedPaths;
    for (const auto& device : bus.OpenedDevices()) {
        openedPaths.push_back(device->Path());
        // The returned handle stays open, while each other handle the scan handed out must be
        // closed exactly once.
        if (device == result) {
            EXPECT_FALSE(device->Closed()) << "the returned handle must stay open";
        } else {
            EXPECT_EQ(device->CloseCount(), 1) << device->Path() << " was opened by the scan and must be closed once";
        }
    }
    EXPECT_EQ(openedPaths, c.opened);
    EXPECT_EQ(bus.OpenCount(), c.openCalls) << "only interfaces listed with the adapter's IDs are opened";

    if (!c.found) {
        EXPECT_EQ(result, nullptr);
        return;
    }
    ASSERT_NE(result, nullptr);
    // The returned handle must be the one and only device opened on the expected path.
    const auto returned = bus.OpenedDevices(*c.found);
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_EQ(result, returned.front());
}

// In TwoMatches both adapters are opened, stick-a first, and stick-b at the higher index is kept
// while stick-a is closed. In AnOpenFailure the open of stick-busy fails, so two opens are counted
// but only stick-a is handed out and returned.
const SelectionCase kSelectionCases[] = {
    {"NoInterfacesAtAll", {}, std::nullopt, {}, 0},
    {"OnlyOtherDevices", {Other("keyboard"), Other("mouse")}, std::nullopt, {}, 0},
    {"OneAdapter", {Other("keyboard"), Adapter("stick")}, "stick", {"stick"}, 1},
    {"TwoMatchesTheHigherIndexWins", {Adapter("stick-a"), Other("mouse"), Adapter("stick-b")}, "stick-b", {"stick-a", "stick-b"}, 2},
    {"SameVendorOtherProductIsNotAMatch", {Other("sibling", kAdapterVendorId, kAdapterProductId ^ 1)}, std::nullopt, {}, 0},
    {"OtherVendorSameProductIsNotAMatch", {Other("lookalike", kAdapterVendorId ^ 1, kAdapterProductId)}, std::nullopt, {}, 0},
    {"AnOpenFailureSkipsOnlyThatIndex",
     {Adapter("stick-a"), FakeInterface{kAdapterVendorId, kAdapterProductId, "stick-busy", false}},
     "stick-a",
     {"stick-a"},
     2},
    {"OnlyMatchUnopenable", {FakeInterface{kAdapterVendorId, kAdapterProductId, "stick-busy", false}}, std::nullopt, {}, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, FindAdapterSelection, testing::ValuesIn(kSelectionCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The scan visits indexes 0 to 254 of the snapshot and no further.
class FindAdapterScanLimit : public testing::TestWithParam<int> {};

TEST_P(FindAdapterScanLimit, AnAdapterIsFoundOnlyBelowIndex255) {
    const int adapterIndex = GetParam();
    std::vector<FakeInterface> interfaces;
    // Fills indexes 0 to adapterIndex - 1 with other devices, so the adapter sits at adapterIndex;
    // with 255 the list holds 256 interfaces.
    for (int i = 0; i < adapterIndex; ++i)
        interfaces.push_back(Other("hid-" + std::to_string(i)));
    interfaces.push_back(Adapter("stick"));
    FakeHidBus bus;
    bus.SetInterfaces(interfaces);

    const HidDeviceHandle result = FindAdapter(bus);

    // kHidScanCount bounds the reachable indexes, so the adapter is opened once when reachable and
    // not at all otherwise.
    const bool reachable = adapterIndex < kHidScanCount;
    EXPECT_EQ(result != nullptr, reachable);
    EXPECT_EQ(bus.OpenCount(), reachable ? 1 : 0) << "an interface beyond the scan is not even opened";
}

// 0 and 254 fall inside the scan, 255 is the first index outside it and 300 lies well beyond.
INSTANTIATE_TEST_SUITE_P(Indexes, FindAdapterScanLimit, testing::Values(0, 254, 255, 300));

}  // namespace
