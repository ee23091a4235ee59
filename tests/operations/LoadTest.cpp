// "Load from PC" through the main window, against the virtual adapter.
// Fixture origins: the page 7 / block 17 cases, the progress values and the
// box texts are the operation's own definition; the image patterns, the
// injected storms and the bad files are made here.

#include "OperationsRig.h"
#include "WireReports.h"
#include "ui/WindowExpectations.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

std::vector<int> LoadProgress() {
    // The position before each block is block * 100 / 256. Blocks 0 to 2 give 0 and block 255
    // gives 99.
    std::vector<int> positions;
    for (int block = 0; block < 256; ++block)
        positions.push_back(block * 100 / 256);
    return positions;
}

TEST(LoadTest, SendsTheRawFileInDeviceOrderBlockByBlockAndFinishes) {
    OperationsRig rig;
    const VmuImage raw = PatternImage(1);
    WriteBytes(rig.Path("image.vmu"), raw);

    rig.Load(rig.Path("image.vmu"), 7);

    // A .vmu file holds raw order, so the device should receive Reversed4(raw) and page 7 should
    // equal that reversed image.
    const Bytes device = Reversed4(raw);
    EXPECT_TRUE(SameReports(rig.Received(), ExpectedUploads(7, 0, 255, device)));
    EXPECT_EQ(rig.adapter->Page(7), VmuImage(*reinterpret_cast<const VmuImage*>(device.data())));
    // Each of the 256 blocks has 8 pauses of 2 ms.
    EXPECT_EQ(rig.Pauses(), std::vector<std::chrono::milliseconds>(256 * 8, 2ms));
    EXPECT_EQ(rig.port.ProgressHistory(), LoadProgress());  // 0 for blocks 0-2, 99 for 255, never 100
    EXPECT_EQ(rig.port.PumpCount(), 256);

    ASSERT_EQ(rig.port.FileDialogs().size(), 1u);
    EXPECT_FALSE(rig.port.FileDialogs()[0].save);
    // A single open dialog, not a save dialog, is shown with this filter and initial folder.
    EXPECT_EQ(rig.port.FileDialogs()[0].filter, "Data Files(*.dcm;*.bin;*.vmu)|*.dcm;*.bin;*.vmu||");
    EXPECT_EQ(rig.port.FileDialogs()[0].initialFolder, "/opt/pavlune/bin");
    EXPECT_TRUE(EndedAtRest(rig, {OwnedBox("Finish")}, false));
    EXPECT_TRUE(rig.bus.OpenedDevices().back()->Closed());

    // The controls are locked before the dialog and unlocked before the box.
    const std::vector<std::string> log = rig.port.Log();
    // Controls are disabled first, then re-enabled and the progress bar hidden just before the
    // Finish box.
    EXPECT_EQ(log.front(), "disable IDOK");
    const auto box = std::find(log.begin(), log.end(), "owned box: Finish | pavlune");
    ASSERT_NE(box, log.end());
    EXPECT_EQ(*(box - 1), "hide IDC_PROGRESS");
    EXPECT_EQ(*(box - 2), "enable IDC_PAGE");
}

TEST(LoadTest, DeviceOrderNamesAndLongFilesAreSentAsStoredUpToOneImage) {
    // Origin: .dcm and unknown extensions hold device order; only the first
    // 131072 bytes of a longer file are sent.
    for (const char* name : {"image.dcm", "image.DCM", "image", "image.txt", "long.dcm"}) {
        OperationsRig rig;
        const VmuImage image = PatternImage(2);
        Bytes content(image.begin(), image.end());
        // The extra 5000 bytes of 0xAB must be dropped, so page 0 still equals the image exactly.
        if (std::string(name) == "long.dcm")
            content.resize(content.size() + 5000, 0xAB);
        WriteBytes(rig.Path(name), content);

        rig.Load(rig.Path(name), 0);

        EXPECT_EQ(rig.adapter->Page(0), image) << name;
        EXPECT_TRUE(EndedAtRest(rig, {OwnedBox("Finish")}, false)) << name;
    }
}

TEST(LoadTest, BusyStormsDelayBlocksButDoNotEndTheRun) {
    OperationsRig rig;
    VirtualAdapterFaults faults;
    // Two busy reports before each verdict, plus the reports injected by every wrapped device.
    // Load must still deliver the whole page and finish.
    faults.busyBeforeVerdict = 2;
    rig.adapter->SetFaults(faults);
    rig.WrapDevices([](HidDeviceHandle inner) {
        return std::make_shared<InjectingDevice>(inner, std::vector<Injection>{{0x00, 100, Frame(0x0F, 0, 0), 1000}});
    });
    const VmuImage image = PatternImage(3);
    WriteBytes(rig.Path("image.dcm"), image);

    rig.Load(rig.Path("image.dcm"), 4);

    EXPECT_EQ(rig.adapter->Page(4), image);
    EXPECT_TRUE(EndedAtRest(rig, {OwnedBox("Finish")}, false));
}

struct RejectCase {
    const char* name;
    // Sets a single fault on the given VirtualAdapterFaults, so each case differs from the others
    // only in that one setting.
    std::function<void(VirtualAdapterFaults&)> fault;
};

// Names the case in test output in place of its bytes.
void PrintTo(const RejectCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadRejected : public testing::TestWithParam<RejectCase> {};

TEST_P(LoadRejected, EndsWithWriteErrorAfterTheBlocksBefore) {
    OperationsRig rig(QuickBounds());
    VirtualAdapterFaults faults;
    GetParam().fault(faults);
    rig.adapter->SetFaults(faults);
    const VmuImage before = rig.adapter->Page(7);
    const VmuImage image = PatternImage(4);
    WriteBytes(rig.Path("image.dcm"), image);

    const auto start = std::chrono::steady_clock::now();
    rig.Load(rig.Path("image.dcm"), 7);
    // This bound shows the failure ends the run without long waits.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

    // Blocks 0 to 16 arrived; block 17 went out whole and nothing after it.
    EXPECT_TRUE(SameReports(rig.Received(), ExpectedUploads(7, 0, 17, image)));
    const VmuImage page = rig.adapter->Page(7);
    EXPECT_TRUE(std::equal(page.begin(), page.begin() + 17 * 512, image.begin()));
    EXPECT_TRUE(std::equal(page.begin() + 18 * 512, page.end(), before.begin() + 18 * 512));
    EXPECT_EQ(rig.port.ProgressHistory().back(), 17 * 100 / 256);
    EXPECT_TRUE(EndedAtRest(rig, {OwnedBox("Write Error")}, false));
}

INSTANTIATE_TEST_SUITE_P(Verdicts, LoadRejected,
                         testing::Values(RejectCase{"ForeignMarker",
                                                    [](VirtualAdapterFaults& f) {
                                                        // Every fault hits page 7, block 17. The marker and
                                                        // code faults use 0 as the third FaultPoint value,
                                                        // and silence and unplugging use 8.
                                                        f.foreignMarkerAt = FaultPoint{7, 17, 0};
                                                    }},
                                         RejectCase{"DownloadBusyCode",
                                                    [](VirtualAdapterFaults& f) {
                                                        f.foreignCodeAt = FaultPoint{7, 17, 0}, f.foreignCode = 0x8F;
                                                    }},
                                         RejectCase{"UnknownCode",
                                                    [](VirtualAdapterFaults& f) {
                                                        f.foreignCodeAt = FaultPoint{7, 17, 0}, f.foreignCode = 0x0B;
                                                    }},
                                         RejectCase{"Silence",
                                                    [](VirtualAdapterFaults& f) {
                                                        f.silenceFrom = FaultPoint{7, 17, 8};
                                                    }},
                                         RejectCase{"Unplugged",
                                                    [](VirtualAdapterFaults& f) {
                                                        f.disconnectAt = FaultPoint{7, 17, 8};
                                                    }}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(LoadTest, ARemovalEventPumpedMidRunEndsItAtTheNextBlock) {
    OperationsRig rig;
    const VmuImage image = PatternImage(5);
    WriteBytes(rig.Path("image.dcm"), image);
    // The pump before block 50 delivers the removal of the adapter.
    rig.port.SetPumpHook([&](int pump) {
        // Pump n comes before zero-based block n - 1, so pump 51 comes before block 50. Blocks 0
        // to 49 sent 9 reports each, which is 450.
        if (pump == 51)
            rig.bus.Unplug(OperationsRig::kAdapterPath);
    });

    const auto start = std::chrono::steady_clock::now();
    rig.Load(rig.Path("image.dcm"), 2);

    // Not even a write was tried for block 50, and no wait for a verdict.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(rig.bus.OpenedDevices().back()->Writes().size(), 50u * 9);
    EXPECT_TRUE(SameReports(rig.Received(), ExpectedUploads(2, 0, 49, image)));
    EXPECT_TRUE(EndedAtRest(rig, {OwnedBox("Write Error")}, false));
    EXPECT_TRUE(ShowsView(rig.port, View::Disconnected));
}

struct BadFileCase {
    const char* name;
    // prepare sets up the case and returns the path to load. An empty box means the run ends
    // silently and keeps the adapter open.
    std::function<std::string(OperationsRig&)> prepare;  // returns the path chosen
    std::optional<std::string> box;                      // nothing: silent, the adapter kept
};

// Names the case in test output in place of its bytes.
void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadBadFile : public testing::TestWithParam<BadFileCase> {};

TEST_P(LoadBadFile, EndsBeforeAnythingIsSent) {
    OperationsRig rig;
    const std::string path = GetParam().prepare(rig);

    rig.Load(path, 0);

    // No bad file sends anything or shows progress. A case with a box closes the adapter, and a
    // silent case leaves it open.
    EXPECT_TRUE(rig.Received().empty());
    EXPECT_FALSE(rig.port.Control(IDC_PROGRESS).shown);
    if (GetParam().box) {
        EXPECT_TRUE(EndedAtRest(rig, {OwnedBox(*GetParam().box)}, false));
        EXPECT_TRUE(rig.bus.OpenedDevices().back()->Closed());
    } else {
        // As for a file another program holds: nothing said, and the
        // adapter handle stays for the next try.
        EXPECT_TRUE(EndedAtRest(rig, {}, true));
        EXPECT_FALSE(rig.bus.OpenedDevices().back()->Closed());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, LoadBadFile,
                         testing::Values(BadFileCase{"Missing", [](OperationsRig& rig) { return rig.Path("missing.vmu"); }, std::nullopt},
                                         BadFileCase{"Folder",
                                                     [](OperationsRig& rig) {
                                                         // A folder named .vmu, a FIFO and a missing file end
                                                         // silently. An empty file, or one a byte short of
                                                         // kImageSize, gives "File Size Error". An injected
                                                         // read failure gives "File Read Error".
                                                         std::filesystem::create_directory(rig.Path("folder.vmu"));
                                                         return rig.Path("folder.vmu");
                                                     },
                                                     std::nullopt},
                                         BadFileCase{"Fifo",
                                                     [](OperationsRig& rig) {
                                                         ::mkfifo(rig.Path("pipe.vmu").c_str(), 0600);
                                                         return rig.Path("pipe.vmu");
                                                     },
                                                     std::nullopt},
                                         BadFileCase{"Empty",
                                                     [](OperationsRig& rig) {
                                                         WriteBytes(rig.Path("empty.vmu"), Bytes{});
                                                         return rig.Path("empty.vmu");
                                                     },
                                                     "File Size Error"},
                                         BadFileCase{"OneByteShort",
                                                     [](OperationsRig& rig) {
                                                         WriteBytes(rig.Path("short.dcm"), Bytes(kImageSize - 1, 0x11));
                                                         return rig.Path("short.dcm");
                                                     },
                                                     "File Size Error"},
                                         BadFileCase{"ReadFails",
                                                     [](OperationsRig& rig) {
                                                         rig.files.readProblem = ImageReadProblem::ReadFailed;
                                                         return rig.Path("any.vmu");
                                                     },
                                                     "File Read Error"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(LoadTest, WithoutAdapterOrWithTheDialogCancelledNothingIsSent) {
    {
        OperationsRig rig;
        rig.bus.SetInterfaces({});
        // Without an adapter, no file dialog opens and the screen does not change.
        rig.Load(rig.Path("never.vmu"), 0);
        EXPECT_TRUE(rig.port.Log().empty()) << "nothing on the screen changes";
        EXPECT_TRUE(rig.port.FileDialogs().empty());
    }
    {
        OperationsRig rig;
        // A cancelled dialog, given as nullopt, sends nothing and closes the adapter without a
        // box.
        rig.Load(std::nullopt, 0);
        EXPECT_TRUE(rig.Received().empty());
        EXPECT_TRUE(EndedAtRest(rig, {}, false));
        EXPECT_TRUE(rig.bus.OpenedDevices().back()->Closed());
    }
}

TEST(LoadTest, AnAdapterGoneWhileTheDialogWasOpenEndsSilently) {
    OperationsRig rig;
    WriteBytes(rig.Path("image.dcm"), PatternImage(6));
    rig.port.SetFileDialogHook([&](const FakeFileDialog&) {
        // RunPending dispatches the removal while the dialog is open. Load then sends nothing,
        // shows no box and shows the disconnected view.
        rig.bus.Unplug(OperationsRig::kAdapterPath);
        rig.port.RunPending();  // the dialog's own loop dispatches the event
    });

    rig.Load(rig.Path("image.dcm"), 0);

    EXPECT_TRUE(rig.Received().empty());
    EXPECT_TRUE(EndedAtRest(rig, {}, false));
    EXPECT_TRUE(ShowsView(rig.port, View::Disconnected));
}

TEST(LoadTest, ACloseDuringTheRunLetsItFinishThenEndsTheDialog) {
    OperationsRig rig;
    const VmuImage image = PatternImage(7);
    WriteBytes(rig.Path("image.dcm"), image);
    rig.port.SetPumpHook([&](int pump) {
        // A close at pump 10 still lets page 1 be written whole. After Finish, the dialog ends
        // exactly once, as the last log line.
        if (pump == 10)
            rig.dialog->OnClose();
    });

    rig.Load(rig.Path("image.dcm"), 1);

    EXPECT_EQ(rig.adapter->Page(1), image);
    EXPECT_TRUE(EndedAtRest(rig, {OwnedBox("Finish")}, false));
    EXPECT_EQ(rig.port.EndDialogCount(), 1);
    const std::vector<std::string> log = rig.port.Log();
    EXPECT_EQ(log.back(), "end dialog 2") << "the dialog ends after the box";
}

}  // namespace
