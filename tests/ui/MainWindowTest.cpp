// The main window's start, the calls through which the operations change it,
// and the application name its boxes carry. The window runs on the
// recording port; the bus lists the adapter or nothing.

#include "WindowExpectations.h"
#include "fakes/FakeHidBus.h"
#include "fakes/FakeWindowPort.h"
#include "ui/PavluneDlg.h"
#include "ui/WindowTexts.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct StartCase {
    const char* name;
    bool adapterPresent;
    View view;
};

// Names the case in test output in place of its bytes.
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowStart : public testing::TestWithParam<StartCase> {};

// The first scan happens inside OnInitDialog, so the adapter is put on the fake bus before the
// dialog starts; the disconnected case simply never adds one.
TEST_P(WindowStart, ShowsTheViewForWhatTheFirstScanFound) {
    const StartCase& c = GetParam();
    FakeWindowPort port;
    FakeHidBus bus;
    if (c.adapterPresent)
        bus.AddAdapter("stick");
    CPavluneDlg dialog(port, bus);

    EXPECT_TRUE(dialog.OnInitDialog());

    // Apart from the view, a fresh start looks the same in both cases: every operation control is
    // enabled, the progress is at zero, the status line is hidden, the first combo entry is
    // selected and no message box has been raised.
    EXPECT_TRUE(ShowsView(port, c.view));
    EXPECT_TRUE(OperationControlsEnabled(port, true));
    EXPECT_EQ(port.ProgressPosition(), 0);
    EXPECT_FALSE(port.Control(IDC_STATUS).shown);
    EXPECT_EQ(port.ComboSelection(), 0);
    EXPECT_TRUE(port.MessageBoxes().empty());
    // The dialog holds an adapter exactly when the bus listed one, and it holds the bus
    // registration in both cases.
    EXPECT_EQ(dialog.State().adapter.Held(), c.adapterPresent);
    EXPECT_TRUE(bus.RegistrationHeld());
}

// The name generator turns each case's name field into the instance suffix, so gtest reports
// NoAdapter and AdapterPresent instead of parameter indexes; the names must therefore contain only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, WindowStart,
                         testing::Values(StartCase{"NoAdapter", false, View::Disconnected}, StartCase{"AdapterPresent", true, View::Connected}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The bus log must hold exactly two calls, enumerate and then register, so a bus that saw a second
// scan or an earlier registration fails the comparison at the end.
TEST(MainWindowTest, InitialisationSetsTheTextsAndRegistersLast) {
    FakeWindowPort port;
    FakeHidBus bus;
    CPavluneDlg dialog(port, bus);

    dialog.OnInitDialog();

    // The caption of an unowned box given dialog.WindowTitle() is expected to be this same text in
    // BoxesCarryTheirCaptions.
    EXPECT_EQ(port.Title(), "Kestrin for Dulan Fight Stick VMU Tool");
    EXPECT_EQ(port.Icon(), IDR_MAINFRAME);
    // The instruction control and the status control must carry the same font family and point
    // size.
    const FakeControl instruction = port.Control(IDC_STATIC);
    EXPECT_EQ(instruction.text, "Please hold down \"VMU\" button and then plug USB cable to PC.\nThen you can switch the function setting device.");
    EXPECT_EQ(instruction.fontFamily, "Arial");
    EXPECT_EQ(instruction.fontPointSize, 13);
    const FakeControl status = port.Control(IDC_STATUS);
    EXPECT_EQ(status.fontFamily, "Arial");
    EXPECT_EQ(status.fontPointSize, 13);
    // No event may reach the window before its first view is set.
    EXPECT_EQ(bus.Log(), (std::vector<std::string>{"enumerate", "register"}));
}

// A failed registration must not fail initialisation: the scan still finds the adapter and the
// connected view is still shown.
TEST(MainWindowTest, StartsWithoutEventsWhenTheBusCannotFollowThem) {
    FakeWindowPort port;
    FakeHidBus bus;
    bus.AddAdapter("stick");
    bus.SetRegistrationFails(true);
    CPavluneDlg dialog(port, bus);

    EXPECT_TRUE(dialog.OnInitDialog());
    EXPECT_TRUE(ShowsView(port, View::Connected));
    // Closing must still end the dialog exactly once after the registration has failed.
    dialog.OnClose();
    EXPECT_EQ(port.EndDialogCount(), 1);
}

TEST(MainWindowTest, LockAndUnlockChangeTheFourControlsInOrderAndNothingElse) {
    FakeWindowPort port;
    FakeHidBus bus;
    bus.AddAdapter("stick");
    CPavluneDlg dialog(port, bus);
    dialog.OnInitDialog();
    // The snapshot is taken after initialisation and the log is then cleared, so the checks below
    // see only what the lock and unlock calls did.
    const auto before = port.Controls();
    port.ClearLog();

    dialog.LockControls();
    EXPECT_TRUE(OperationControlsEnabled(port, false));
    dialog.UnlockControls();

    // Eight entries in this order: all four disables in kOperationControls order, then all four
    // enables in the same order.
    EXPECT_EQ(port.Log(), (std::vector<std::string>{"disable IDOK", "disable IDC_LOAD", "disable IDC_INITIAL", "disable IDC_PAGE", "enable IDOK",
                                                    "enable IDC_LOAD", "enable IDC_INITIAL", "enable IDC_PAGE"}));
    // Comparing every control with the snapshot shows that a lock followed by an unlock leaves no
    // field changed, not only the enabled flag.
    EXPECT_EQ(port.Controls(), before);
}

// No OnInitDialog is needed here: the message calls work on a dialog that has only been
// constructed.
TEST(MainWindowTest, BoxesCarryTheirCaptions) {
    FakeWindowPort port;
    FakeHidBus bus;
    CPavluneDlg dialog(port, bus);

    dialog.ShowOwnedMessage("Write Error");
    // When no caption is given, the expected caption is "Error", and the box's last field is
    // false; only the owned box has true there.
    dialog.ShowUnownedMessage("VMU Read Error", std::nullopt, MessageIcon::Error);
    dialog.ShowUnownedMessage("Finish", dialog.WindowTitle(), MessageIcon::None);

    EXPECT_EQ(port.MessageBoxes(), (std::vector<FakeMessageBox>{
                                       {"Write Error", "pavlune", MessageIcon::None, true},
                                       {"VMU Read Error", "Error", MessageIcon::Error, false},
                                       {"Finish", "Kestrin for Dulan Fight Stick VMU Tool", MessageIcon::None, false},
                                   }));
}

// The executable paths are made up to cover a plain name, an extension, a
// name with several dots, and paths that name no folder or nothing at all.
struct ExecutableCase {
    // Used as the instance suffix and by PrintTo.
    const char* name;
    // What the fake port reports as the executable path; nullopt stands for a path it cannot tell.
    std::optional<std::string> executablePath;
    // The caption expected on the owned box.
    std::string applicationName;
    // What ExecutableFolder() must return; nullopt when the path has no slash or is unknown.
    std::optional<std::string> folder;
};

// Names the case in test output in place of its bytes.
void PrintTo(const ExecutableCase& c, std::ostream* os) {
    *os << c.name;
}

class ApplicationName : public testing::TestWithParam<ExecutableCase> {};

// Only the last extension is dropped and the folder is everything before the last slash:
// "/srv/stick.tool.bin" gives "stick.tool" and "/srv".
TEST_P(ApplicationName, IsTheExecutableNameWithoutExtension) {
    const ExecutableCase& c = GetParam();
    FakeWindowPort port;
    port.SetExecutablePath(c.executablePath);
    FakeHidBus bus;
    CPavluneDlg dialog(port, bus);

    // The owned box serves as the probe because its caption is the application name.
    dialog.ShowOwnedMessage("Finish");

    // ASSERT rather than EXPECT, so the [0] below never indexes an empty list.
    ASSERT_EQ(port.MessageBoxes().size(), 1u);
    EXPECT_EQ(port.MessageBoxes()[0].caption, c.applicationName);
    EXPECT_EQ(dialog.ExecutableFolder(), c.folder);
}

// A bare "pavlune" is still its own application name but has no folder, and an unknown path falls
// back to kFallbackApplicationName with no folder.
INSTANTIATE_TEST_SUITE_P(Cases, ApplicationName,
                         testing::Values(ExecutableCase{"Installed", "/opt/pavlune/bin/pavlune", "pavlune", "/opt/pavlune/bin"},
                                         ExecutableCase{"Renamed", "/home/ana/tools/vmu-tool.AppImage", "vmu-tool", "/home/ana/tools"},
                                         ExecutableCase{"SeveralDots", "/srv/stick.tool.bin", "stick.tool", "/srv"},
                                         ExecutableCase{"NoFolder", "pavlune", "pavlune", std::nullopt},
                                         ExecutableCase{"Unknown", std::nullopt, std::string(kFallbackApplicationName), std::nullopt}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
