// Closing the window, at rest and in the middle of a command, and the
// application's run of the window. The operations are stand-ins that record
// what reaches them, so that a command can pump messages and show a box
// without an adapter behind it.

#include "fakes/FakeHidBus.h"
#include "fakes/FakeWindowPort.h"
#include "ui/PavluneApp.h"
#include "ui/PavluneDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

class CloseTest : public testing::Test {
protected:
    CloseTest() {
        bus.AddAdapter("stick");
        operations.save = [this](TransferContext&) { calls.push_back("save"); };
        operations.load = [this](TransferContext&) { calls.push_back("load"); };
        operations.initial = [this](TransferContext&) { calls.push_back("initial"); };
        operations.stopSave = [this](TransferContext&) { calls.push_back("stop save"); };
    }

    int Count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }

    FakeWindowPort port;
    FakeHidBus bus;
    WindowOperations operations;
    std::vector<std::string> calls;
};

// One way of closing the window: a name for the test output and the call that performs the close.
struct CloseCase {
    const char* name;
    std::function<void(CPavluneDlg&)> close;
};

// Names the case in test output in place of its bytes.
void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class CloseAtRest : public CloseTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(CloseAtRest, EndsTheRegistrationStopsSaveAndEndsTheDialog) {
    CPavluneDlg dialog(port, bus, TransferTiming::Real(), operations);
    dialog.OnInitDialog();
    // The fixture's "stick" adapter was opened once by OnInitDialog; its handle is kept so it can
    // be checked after the close.
    ASSERT_EQ(bus.OpenedDevices().size(), 1u);
    const auto adapter = bus.OpenedDevices().front();

    GetParam().close(dialog);

    EXPECT_FALSE(bus.RegistrationHeld());
    // Only stop save runs, so the close reaches no other operation.
    EXPECT_EQ(calls, std::vector<std::string>{"stop save"});
    // Both ways end the dialog exactly once, with IDCANCEL.
    EXPECT_EQ(port.EndResult(), IDCANCEL);
    EXPECT_EQ(port.EndDialogCount(), 1);
    EXPECT_FALSE(adapter->Closed()) << "closing leaves the adapter handle to the application's end";

    // The window is ending: a late command must not start an operation.
    dialog.OnCommand(IDC_LOAD);
    EXPECT_EQ(Count("load"), 0);
}

// Runs the test once for the close box and once for Escape, each named after its case.
INSTANTIATE_TEST_SUITE_P(Ways, CloseAtRest,
                         testing::Values(CloseCase{"CloseBox", [](CPavluneDlg& dialog) { dialog.OnClose(); }},
                                         CloseCase{"Escape", [](CPavluneDlg& dialog) { dialog.OnCommand(IDCANCEL); }}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(CloseTest, CommandsReachTheirOperations) {
    CPavluneDlg dialog(port, bus, TransferTiming::Real(), operations);
    dialog.OnInitDialog();

    dialog.OnCommand(IDOK);
    dialog.OnCommand(IDC_LOAD);
    dialog.OnCommand(IDC_INITIAL);
    dialog.OnCommand(IDC_PAGE);  // not a command of the window

    // Commands map one to one, in order: IDOK to save, IDC_LOAD to load and IDC_INITIAL to
    // initial. IDC_PAGE reaches none of them, and nothing ends the dialog.
    EXPECT_EQ(calls, (std::vector<std::string>{"save", "load", "initial"}));
    EXPECT_EQ(port.EndDialogCount(), 0);
}

TEST_F(CloseTest, CloseDuringLoadLetsTheLoadFinishThenEndsTheDialog) {
    operations.load = [this](TransferContext& context) {
        context.window.LockControls();
        for (int block = 0; block < 4; ++block) {
            context.window.PumpMessages();
            calls.push_back("block " + std::to_string(block));
        }
        context.window.UnlockControls();
        context.window.ShowOwnedMessage("Finish");
    };
    CPavluneDlg loading(port, bus, TransferTiming::Real(), operations);
    loading.OnInitDialog();
    // The close arrives in the second pump, between block 0 and block 1, while the load is still
    // running.
    port.SetPumpHook([&](int pump) {
        if (pump == 2)
            loading.OnClose();
    });
    int endsWhileBoxOpen = -1;
    // Records how many dialog ends had happened at the moment the Finish box opened.
    port.SetMessageBoxHook([&](const FakeMessageBox&) { endsWhileBoxOpen = port.EndDialogCount(); });

    loading.OnCommand(IDC_LOAD);

    // Stop save appears twice, once when the close arrives mid-load and once after the Load
    // handler returns, while all four blocks still run.
    EXPECT_EQ(calls, (std::vector<std::string>{"block 0", "stop save", "block 1", "block 2", "block 3", "stop save"}))
        << "the close steps run at the close, and again once the handler is back";
    EXPECT_EQ(endsWhileBoxOpen, 0) << "the dialog must not end before the Load's box";
    EXPECT_FALSE(bus.RegistrationHeld());
    const std::vector<std::string> log = port.Log();
    ASSERT_GE(log.size(), 2u);
    // The box is the second-last log entry and the end is the last; 2 is IDCANCEL's value, so the
    // dialog ends with IDCANCEL only after the load's box.
    EXPECT_EQ(log[log.size() - 2], "owned box: Finish | pavlune");
    EXPECT_EQ(log.back(), "end dialog 2");
    EXPECT_EQ(port.EndDialogCount(), 1);
}

TEST_F(CloseTest, EscapeDuringLoadsPumpClosesNothing) {
    operations.load = [this](TransferContext& context) {
        for (int block = 0; block < 3; ++block) {
            context.window.PumpMessages();
            calls.push_back("block " + std::to_string(block));
        }
    };
    CPavluneDlg loading(port, bus, TransferTiming::Real(), operations);
    loading.OnInitDialog();
    // Escape reaches the window in the first pump, before block 0 is recorded; unlike the close
    // box, it is ignored while a command runs.
    port.SetPumpHook([&](int pump) {
        if (pump == 1)
            loading.OnCommand(IDCANCEL);
    });

    loading.OnCommand(IDC_LOAD);

    // All three blocks ran, nothing ended the dialog and the registration is still held.
    EXPECT_EQ(calls, (std::vector<std::string>{"block 0", "block 1", "block 2"}));
    EXPECT_EQ(port.EndDialogCount(), 0);
    EXPECT_TRUE(bus.RegistrationHeld());

    loading.OnCommand(IDCANCEL);  // at rest, Escape closes as always
    EXPECT_EQ(port.EndDialogCount(), 1);
}

TEST_F(CloseTest, EventsQueuedBeforeTheCloseAreDropped) {
    CPavluneDlg dialog(port, bus, TransferTiming::Real(), operations);
    dialog.OnInitDialog();
    // Removing the interface and firing the removal only queues the event, which runs when the
    // port runs its pending work.
    bus.RemoveInterface("stick");
    ASSERT_TRUE(bus.FireEvent(kDeviceRemoveComplete));
    const int scans = bus.EnumerateCount();

    dialog.OnClose();
    // The queued removal runs after the close, so it must not scan; the handle stays held because
    // its handler did nothing.
    port.RunPending();

    EXPECT_EQ(bus.EnumerateCount(), scans);
    EXPECT_TRUE(dialog.State().adapter.Held());
    EXPECT_FALSE(bus.FireEvent(kDeviceArrival)) << "no registration is left to deliver to";
}

TEST_F(CloseTest, DestroyingTheWindowStopsWhatRunsHoweverItEnded) {
    {
        CPavluneDlg dialog(port, bus, TransferTiming::Real(), operations);
        dialog.OnInitDialog();
    }
    EXPECT_FALSE(bus.RegistrationHeld());
    EXPECT_EQ(Count("stop save"), 1);
}

TEST(ApplicationTest, RunsTheWindowModallyAndReleasesEverythingAtTheEnd) {
    FakeWindowPort port;
    FakeHidBus bus;
    bus.AddAdapter("stick");
    bool registeredWhileRunning = false;
    // The modal loop checks the registration while the window runs, then closes the window.
    port.SetModalLoop([&](WindowEvents& events) {
        registeredWhileRunning = bus.RegistrationHeld();
        events.OnClose();
    });
    CPavluneApp application(port, bus);

    // InitInstance returns false after the modal run, as an MFC dialog-based application does, so
    // the application exits rather than entering a message loop.
    EXPECT_FALSE(application.InitInstance());

    EXPECT_EQ(port.RunModalCount(), 1);
    EXPECT_EQ(port.Title(), "Kestrin for Dulan Fight Stick VMU Tool");
    EXPECT_TRUE(registeredWhileRunning);
    EXPECT_EQ(port.EndResult(), IDCANCEL);
    EXPECT_FALSE(bus.RegistrationHeld());
    // The one handle OnInitDialog opened must be closed by the application's end, which the
    // dialog's close alone does not do.
    const auto opened = bus.OpenedDevices();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0]->Closed()) << "the adapter handle is released when the application ends";
}

}  // namespace
