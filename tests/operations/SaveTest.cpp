// "Save to PC" through the main window, its worker and its completion,
// against the virtual adapter. Fixture origins: the request and
// acknowledgement sequence, the chunk codes, the progress values and the
// box texts are the operation's own definition; the image patterns, the
// injected storms, the full disk and the bounds are made here.

#include "OperationsRig.h"
#include "WireReports.h"
#include "ui/WindowExpectations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

const Bytes kOldContent(1234, 0x5A);  // a file the user had before

std::vector<int> SaveProgress() {
    std::vector<int> positions{0};  // shown by the handler
    for (int block = 1; block < 256; ++block)
        positions.push_back(block * 100 / 256);  // as each block is requested
    positions.push_back(0);                      // reset by the completion
    return positions;
}

TEST(SaveTest, RequestsAndAcknowledgesEveryBlockAndWritesTheFileInItsOrder) {
    OperationsRig rig;
    const VmuImage page = PatternImage(11);
    rig.adapter->SetPage(6, page);
    WriteBytes(rig.Path("image.vmu"), kOldContent);

    ASSERT_TRUE(rig.Save(rig.Path("image.vmu"), 6));

    // 256 requests and 256 acknowledgements, the last for block 255, and
    // nothing after it.
    EXPECT_TRUE(SameReports(rig.Received(), ExpectedSave(6)));
    EXPECT_EQ(ReadBytes(rig.Path("image.vmu")), Reversed4(page));  // a .vmu file holds raw order
    EXPECT_EQ(rig.port.ProgressHistory(), SaveProgress());
    EXPECT_TRUE(EndedAtRest(rig, {SaveFinishedBox()}, false));
    EXPECT_TRUE(rig.bus.OpenedDevices().back()->Closed());
    EXPECT_EQ(rig.State().status, TransferStatus::Finished);

    ASSERT_EQ(rig.port.FileDialogs().size(), 1u);
    EXPECT_TRUE(rig.port.FileDialogs()[0].save);
    EXPECT_EQ(rig.port.FileDialogs()[0].filter, "Data Files(*.dcm;*.bin;*.vmu)|*.dcm;*.bin;*.vmu||");
    EXPECT_EQ(rig.port.FileDialogs()[0].initialFolder, "/opt/pavlune/bin");

    // The completion is a 50 ms one-shot; the controls are unlocked before
    // the box, which has no owner.
    ASSERT_EQ(rig.port.Timers().size(), 1u);
    EXPECT_EQ(rig.port.Timers()[0].delay, 50ms);
    const std::vector<std::string> log = rig.port.Log();
    const auto box = std::find(log.begin(), log.end(), "unowned box: Finish | Kestrin for Dulan Fight Stick VMU Tool");
    ASSERT_NE(box, log.end());
    EXPECT_EQ(*(box - 1), "enable IDC_PAGE");
    EXPECT_EQ(rig.port.OffThreadCalls(), 0) << "only the window's thread touches the window";
}

TEST(SaveTest, BusyStormsAndReportsWithoutTheMarkerChangeNothing) {
    OperationsRig rig;
    const VmuImage page = PatternImage(12);
    rig.adapter->SetPage(0, page);
    VirtualAdapterFaults faults;
    faults.busyBetweenChunks = 1;
    rig.adapter->SetFaults(faults);
    HidReport foreign = Frame(0x81, 0, 0);
    foreign.bytes[1] = 0x0F;  // looks like the awaited chunk but for the marker
    rig.WrapDevices([&](HidDeviceHandle inner) {
        return std::make_shared<InjectingDevice>(inner, std::vector<Injection>{{0x80, 100, Frame(0x8F, 0, 0), 1000}, {0x80, 200, foreign, 3}});
    });

    ASSERT_TRUE(rig.Save(rig.Path("image.dcm"), 0));

    EXPECT_EQ(ReadBytes(rig.Path("image.dcm")), Bytes(page.begin(), page.end()));  // .dcm: device order
    EXPECT_TRUE(EndedAtRest(rig, {SaveFinishedBox()}, false));
}

TEST(SaveTest, AnAdapterThatOnlyEverAnswersBusyIsGivenUpOn) {
    OperationsRig rig(QuickBounds());
    WriteBytes(rig.Path("old.vmu"), kOldContent);
    rig.WrapDevices([](HidDeviceHandle inner) {
        return std::make_shared<InjectingDevice>(inner, std::vector<Injection>{{0x80, 7, Frame(0x8F, 0, 0), kForever}});
    });

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(rig.Save(rig.Path("old.vmu"), 0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);

    EXPECT_EQ(ReadBytes(rig.Path("old.vmu")), kOldContent);
    EXPECT_TRUE(EndedAtRest(rig, {SaveErrorBox("VMU Read Error")}, false));
}

struct SaveFaultCase {
    const char* name;
    std::function<void(VirtualAdapterFaults&)> fault;
    const char* box;
};

// Names the case in test output in place of its bytes.
void PrintTo(const SaveFaultCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveFault : public testing::TestWithParam<SaveFaultCase> {};

// Every end but a complete page leaves the user's file exactly as it was.
TEST_P(SaveFault, EndsWithItsBoxAndLeavesTheTargetUntouched) {
    OperationsRig rig(QuickBounds());
    rig.adapter->SetPage(3, PatternImage(13));
    VirtualAdapterFaults faults;
    GetParam().fault(faults);
    rig.adapter->SetFaults(faults);
    WriteBytes(rig.Path("old.vmu"), kOldContent);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(rig.Save(rig.Path("old.vmu"), 3));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

    EXPECT_EQ(ReadBytes(rig.Path("old.vmu")), kOldContent);
    EXPECT_EQ(rig.FolderEntries(), std::set<std::string>{"old.vmu"});
    EXPECT_TRUE(EndedAtRest(rig, {SaveErrorBox(GetParam().box)}, false));
    EXPECT_TRUE(rig.bus.OpenedDevices().back()->Closed());
    // No block after the one that failed was asked for.
    for (const HidReport& report : rig.Received())
        EXPECT_LE(report.ArgumentB(), 40) << "code " << int{report.Code()};
}

std::vector<SaveFaultCase> SaveFaultCases() {
    std::vector<SaveFaultCase> cases{
        {"CodeAheadOfTheAwaitedOne",
         [](VirtualAdapterFaults& f) {
             f.foreignCodeAt = FaultPoint{3, 40, 1}, f.foreignCode = 0x82;
         },
         "VMU Read Error"},
        {"UploadCodeInADownload",
         [](VirtualAdapterFaults& f) {
             f.foreignCodeAt = FaultPoint{3, 40, 5}, f.foreignCode = 0x0A;
         },
         "VMU Read Error"},
        // The chunk itself never comes, so the silence bound ends the Save.
        {"ChunkWithAForeignMarker",
         [](VirtualAdapterFaults& f) {
             f.foreignMarkerAt = FaultPoint{3, 40, 4};
         },
         "VMU Read Error"},
        {"Silence",
         [](VirtualAdapterFaults& f) {
             f.silenceFrom = FaultPoint{3, 40, 2};
         },
         "VMU Read Error"},
        {"Unplugged",
         [](VirtualAdapterFaults& f) {
             f.disconnectAt = FaultPoint{3, 40, 6};
         },
         "VMU Read Error"},
    };
    // Damage to chunk 0 shows at chunk 1; damage to chunk k at chunk k.
    static const char* const kDamageNames[] = {"DamagedChunk0", "DamagedChunk1", "DamagedChunk2", "DamagedChunk3", "DamagedChunk4",
                                               "DamagedChunk5", "DamagedChunk6", "DamagedChunk7", "DamagedChunk8"};
    for (int chunk = 0; chunk < 9; ++chunk)
        cases.push_back({kDamageNames[chunk],
                         [chunk](VirtualAdapterFaults& f) {
                             f.damageAt = FaultPoint{3, 40, chunk};
                             f.damagedByte = chunk == 8 ? 31 : 59;  // the chunk's last byte that counts
                         },
                         "Check Sum Error"});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Adapter, SaveFault, testing::ValuesIn(SaveFaultCases()), [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(SaveTest, AFullDiskOrAFailedRenameEndsWithFileWriteError) {
    struct Case {
        const char* name;
        std::optional<std::size_t> noSpaceAtByte;
        bool commitFails;
    };
    for (const Case& c : {Case{"full at the start", 0, false}, Case{"full mid-chunk", 70 * 1024 + 17, false},
                          Case{"full at the last byte", kImageSize - 1, false}, Case{"rename fails", std::nullopt, true}}) {
        OperationsRig rig;
        rig.files.noSpaceAtByte = c.noSpaceAtByte;
        rig.files.commitFails = c.commitFails;
        WriteBytes(rig.Path("old.bin"), kOldContent);

        ASSERT_TRUE(rig.Save(rig.Path("old.bin"), 0)) << c.name;

        EXPECT_EQ(ReadBytes(rig.Path("old.bin")), kOldContent) << c.name;
        EXPECT_EQ(rig.FolderEntries(), std::set<std::string>{"old.bin"}) << c.name;
        EXPECT_TRUE(EndedAtRest(rig, {SaveErrorBox("File Write Error")}, false)) << c.name;
    }
}

TEST(SaveTest, ANewNameNeverAppearsWhenTheSaveFails) {
    OperationsRig rig(QuickBounds());
    VirtualAdapterFaults faults;
    faults.damageAt = FaultPoint{-1, 255, 8};
    rig.adapter->SetFaults(faults);

    ASSERT_TRUE(rig.Save(rig.Path("fresh.vmu"), 0));

    EXPECT_TRUE(rig.FolderEntries().empty());
    EXPECT_TRUE(EndedAtRest(rig, {SaveErrorBox("Check Sum Error")}, false));
}

TEST(SaveTest, ARemovalEventEndsTheSaveAtOnceWithVmuReadError) {
    OperationsRig rig;  // relaxed bounds: only the cleared handle can end it quickly
    VirtualAdapterFaults faults;
    faults.silenceFrom = FaultPoint{-1, 10, 0};
    rig.adapter->SetFaults(faults);
    WriteBytes(rig.Path("old.dcm"), kOldContent);
    rig.port.SelectPage(0);
    rig.port.QueueSaveAnswer(rig.Path("old.dcm"));
    rig.dialog->OnCommand(IDOK);
    ASSERT_TRUE(rig.port.RunUntil([&] { return rig.port.ProgressPosition() == 10 * 100 / 256; }, 20s));

    const auto start = std::chrono::steady_clock::now();
    rig.bus.Unplug(OperationsRig::kAdapterPath);
    ASSERT_TRUE(rig.port.RunUntil([&] { return !rig.port.MessageBoxes().empty(); }, 20s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    EXPECT_EQ(ReadBytes(rig.Path("old.dcm")), kOldContent);
    EXPECT_TRUE(EndedAtRest(rig, {SaveErrorBox("VMU Read Error")}, false));
    EXPECT_TRUE(ShowsView(rig.port, View::Disconnected));
}

TEST(SaveTest, ATargetThatCannotBeCreatedIsReportedAndNothingIsLocked) {
    OperationsRig rig;
    std::filesystem::create_directory(rig.Path("folder.vmu"));
    for (const std::string& path : {rig.Path("folder.vmu"), rig.Path("no-such-folder/x.vmu")}) {
        rig.port.ClearLog();
        ASSERT_TRUE(rig.Save(path, 0, 0ms));  // the box comes at once
    }

    EXPECT_TRUE(rig.Received().empty());
    EXPECT_TRUE(EndedAtRest(rig, {OwnedBox("Can't Create New File"), OwnedBox("Can't Create New File")}, true));
    for (const std::string& line : rig.port.Log())
        EXPECT_EQ(line.find("disable"), std::string::npos) << line;
}

TEST(SaveTest, CancelOrAnAdapterGoneWhileTheDialogWasOpenEndsSilently) {
    {
        OperationsRig rig;
        ASSERT_FALSE(rig.Save(std::nullopt, 0, 0ms));
        EXPECT_TRUE(rig.Received().empty());
        EXPECT_TRUE(EndedAtRest(rig, {}, true));  // the handle stays for the next try
    }
    {
        OperationsRig rig;
        rig.port.SetFileDialogHook([&](const FakeFileDialog&) {
            rig.bus.Unplug(OperationsRig::kAdapterPath);
            rig.port.RunPending();
        });
        ASSERT_FALSE(rig.Save(rig.Path("new.vmu"), 0, 0ms));
        EXPECT_TRUE(rig.Received().empty());
        EXPECT_TRUE(rig.FolderEntries().empty()) << "not even an empty file is left";
        EXPECT_TRUE(EndedAtRest(rig, {}, false));
    }
    {
        OperationsRig rig;
        rig.bus.SetInterfaces({});
        ASSERT_FALSE(rig.Save(rig.Path("new.vmu"), 0, 0ms));
        EXPECT_TRUE(rig.port.Log().empty());
        EXPECT_TRUE(rig.port.FileDialogs().empty());
    }
}

// Closing the window stops the worker where it waits, says nothing, and
// leaves nothing behind that could reach the window later.
TEST(SaveTest, ClosingStopsAWaitingWorkerPromptlyAndLeavesTheTarget) {
    OperationsRig rig;  // relaxed bounds: the worker would wait 20 s
    VirtualAdapterFaults faults;
    faults.silenceFrom = FaultPoint{-1, 30, 3};
    rig.adapter->SetFaults(faults);
    WriteBytes(rig.Path("old.vmu"), kOldContent);
    rig.port.SelectPage(0);
    rig.port.QueueSaveAnswer(rig.Path("old.vmu"));
    rig.dialog->OnCommand(IDOK);
    ASSERT_TRUE(rig.port.RunUntil([&] { return rig.port.ProgressPosition() == 30 * 100 / 256; }, 20s));
    std::this_thread::sleep_for(50ms);  // the worker is in its read now

    const auto start = std::chrono::steady_clock::now();
    rig.dialog->OnClose();
    // The worker looks at the stop request at least every 100 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

    EXPECT_EQ(ReadBytes(rig.Path("old.vmu")), kOldContent);
    EXPECT_EQ(rig.FolderEntries(), std::set<std::string>{"old.vmu"});
    EXPECT_FALSE(rig.State().worker.joinable());
    EXPECT_FALSE(rig.State().outputFile);
    rig.port.ClearLog();
    rig.port.RunPending();
    rig.port.FireTimers();
    EXPECT_EQ(rig.port.Log(), std::vector<std::string>{}) << "nothing touches the window after the close";
    EXPECT_TRUE(rig.port.MessageBoxes().empty());
}

TEST(SaveTest, ClosingWhileTheFileDialogIsOpenStopsTheSaveItsHandlerStarts) {
    OperationsRig rig;
    VirtualAdapterFaults faults;
    faults.silenceFrom = FaultPoint{-1, 5, 0};  // however slow the window's thread, the page cannot complete
    rig.adapter->SetFaults(faults);
    WriteBytes(rig.Path("old.vmu"), kOldContent);
    rig.port.SetFileDialogHook([&](const FakeFileDialog&) { rig.dialog->OnClose(); });

    rig.Save(rig.Path("old.vmu"), 0, std::chrono::milliseconds(0));

    EXPECT_EQ(rig.port.EndDialogCount(), 1);
    EXPECT_FALSE(rig.State().worker.joinable());
    EXPECT_EQ(ReadBytes(rig.Path("old.vmu")), kOldContent);
    EXPECT_EQ(rig.FolderEntries(), std::set<std::string>{"old.vmu"});
    rig.port.RunPending();
    rig.port.FireTimers();
    EXPECT_TRUE(rig.port.MessageBoxes().empty());
}

TEST(SaveTest, ClosingWhileTheCompletionIsPendingCancelsItAndShowsNoBox) {
    OperationsRig rig;
    rig.port.SelectPage(0);
    rig.port.QueueSaveAnswer(rig.Path("new.dcm"));
    rig.dialog->OnCommand(IDOK);
    // Only the posted calls run, so the completion timer is started but
    // does not fire.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (rig.port.Timers().empty() && std::chrono::steady_clock::now() < deadline) {
        rig.port.RunPending();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(rig.port.Timers().size(), 1u);

    rig.dialog->OnClose();

    ASSERT_EQ(rig.port.Timers().size(), 1u);
    EXPECT_TRUE(rig.port.Timers()[0].cancelled);
    EXPECT_EQ(rig.port.FireTimers(), 0);
    EXPECT_TRUE(rig.port.MessageBoxes().empty());
    EXPECT_EQ(rig.State().completionTimer, 0);
}

}  // namespace
