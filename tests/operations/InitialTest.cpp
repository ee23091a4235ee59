// "Initial" through the main window, against the virtual adapter. Fixture
// origins: the blocks 238 to 255, the page order, the status text and the
// progress values are the operation's own definition; the template's bytes
// come from FormatTemplate(), which has tests of its own.

#include "OperationsRig.h"
#include "WireReports.h"
#include "image/FormatTemplate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::vector<std::string> StatusLines(const FakeWindowPort& port) {
    // Keeps only the status-control lines of the fake port's log, in the order they occurred.
    std::vector<std::string> lines;
    for (const std::string& line : port.Log())
        if (line.find("IDC_STATUS") != std::string::npos)
            lines.push_back(line);
    return lines;
}

TEST(InitialTest, FormatsAllTenPagesFromTheTemplateAndFinishes) {
    OperationsRig rig;
    // Each page gets its own pattern, so the test can see that blocks 0 to 237 of every page
    // survive the format.
    for (int page = 0; page < 10; ++page)
        rig.adapter->SetPage(page, PatternImage(static_cast<unsigned>(20 + page)));
    rig.port.SelectPage(6);  // the combo box plays no part

    rig.Initial();

    const std::span<const std::uint8_t> formatTemplate = FormatTemplate();
    std::vector<HidReport> expected;
    for (int page = 0; page < 10; ++page) {
        // Pages 0 to 9 are written in order, and for each page blocks 238 to 255 come from the
        // template.
        const std::vector<HidReport> pageReports = ExpectedUploads(page, 238, 255, formatTemplate);
        expected.insert(expected.end(), pageReports.begin(), pageReports.end());
    }
    EXPECT_TRUE(SameReports(rig.Received(), expected));
    for (int page = 0; page < 10; ++page) {
        const VmuImage before = PatternImage(static_cast<unsigned>(20 + page));
        const VmuImage after = rig.adapter->Page(page);
        EXPECT_TRUE(std::equal(after.begin(), after.begin() + 238 * 512, before.begin())) << "page " << page << ": blocks 0-237 untouched";
        EXPECT_TRUE(std::equal(after.begin() + 238 * 512, after.end(), formatTemplate.begin() + 238 * 512)) << "page " << page;
    }
    // 10 pages of 18 blocks make 180 blocks. Each block has 8 pauses and one message pump.
    EXPECT_EQ(rig.Pauses().size(), 180u * 8);
    EXPECT_EQ(rig.port.PumpCount(), 180);

    std::vector<int> progress;
    std::vector<std::string> status;
    for (int page = 0; page < 10; ++page) {
        // For each page, the 18 positions equal i * 100 / 17 truncated, for block index i from 0
        // to 17. For example, i = 2 gives 11 and i = 17 gives 100.
        for (int position : {0, 5, 11, 17, 23, 29, 35, 41, 47, 52, 58, 64, 70, 76, 82, 88, 94, 100})
            progress.push_back(position);
        status.push_back("show IDC_STATUS");
        status.push_back("text IDC_STATUS: Initial Page Number: " + std::to_string(page));
    }
    status.push_back("hide IDC_STATUS");
    EXPECT_EQ(rig.port.ProgressHistory(), progress);
    EXPECT_EQ(StatusLines(rig.port), status);
    EXPECT_TRUE(EndedAtRest(rig, {OwnedBox("Finish")}, false));
    EXPECT_TRUE(rig.bus.OpenedDevices().back()->Closed());
}

TEST(InitialTest, ARejectedBlockEndsTheRunAndTheStatusKeepsNamingItsPage) {
    OperationsRig rig;
    VirtualAdapterFaults faults;
    // With busy reports before each verdict, an 0x0B code at page 3, block 240, chunk 0 rejects
    // that block and ends the run.
    faults.busyBeforeVerdict = 3;
    faults.foreignCodeAt = FaultPoint{3, 240, 0};
    faults.foreignCode = 0x0B;
    rig.adapter->SetFaults(faults);
    const VmuImage blank = rig.adapter->Page(0);
    const std::span<const std::uint8_t> formatTemplate = FormatTemplate();

    rig.Initial();

    for (int page = 0; page < 10; ++page) {
        const VmuImage after = rig.adapter->Page(page);
        // For pages 4 to 9, formattedUpTo is 238, so the first range is empty and all of blocks
        // 238 to 255 must still match the blank page. Block 240 of page 3 is not written.
        const int formattedUpTo = page < 3 ? 256 : page == 3 ? 240 : 238;  // pages 0-2 whole, page 3 blocks 238-239
        EXPECT_TRUE(std::equal(after.begin() + 238 * 512, after.begin() + formattedUpTo * 512, formatTemplate.begin() + 238 * 512)) << page;
        EXPECT_TRUE(std::equal(after.begin() + formattedUpTo * 512, after.end(), blank.begin() + formattedUpTo * 512)) << page;
    }
    EXPECT_TRUE(EndedAtRest(rig, {OwnedBox("Write Error")}, false));
    // A run that fails leaves the status shown and still naming the page it stopped on.
    EXPECT_TRUE(rig.port.Control(IDC_STATUS).shown);
    EXPECT_EQ(rig.port.Control(IDC_STATUS).text, "Initial Page Number: 3");

    // A later run that finishes hides it.
    rig.adapter->SetFaults({});
    rig.Initial();
    EXPECT_FALSE(rig.port.Control(IDC_STATUS).shown);
    EXPECT_EQ(rig.port.MessageBoxes().back(), OwnedBox("Finish"));
}

TEST(InitialTest, ARemovalEventPumpedMidRunEndsItWithWriteError) {
    OperationsRig rig;
    rig.port.SetPumpHook([&](int pump) {
        // Each page takes 18 pumps, so pumps 37 to 54 belong to page 2 and pump 40 is its fourth
        // block, 241. Blocks 1 to 39 of the run each sent 9 reports.
        if (pump == 40)  // before block 241 of page 2, the 40th block of the run
            rig.bus.Unplug(OperationsRig::kAdapterPath);
    });

    rig.Initial();

    EXPECT_EQ(rig.bus.OpenedDevices().back()->Writes().size(), 39u * 9);
    EXPECT_TRUE(EndedAtRest(rig, {OwnedBox("Write Error")}, false));
    EXPECT_EQ(rig.port.Control(IDC_STATUS).text, "Initial Page Number: 2");
}

TEST(InitialTest, ACloseDuringTheRunLetsItFinishThenEndsTheDialog) {
    OperationsRig rig;
    rig.port.SetPumpHook([&](int pump) {
        // The close at pump 100 does not stop the run: all 180 blocks of 9 reports arrive. The
        // dialog then ends after the Finish box.
        if (pump == 100)
            rig.dialog->OnClose();
    });

    rig.Initial();

    EXPECT_EQ(rig.Received().size(), 180u * 9);
    EXPECT_TRUE(EndedAtRest(rig, {OwnedBox("Finish")}, false));
    EXPECT_EQ(rig.port.Log().back(), "end dialog 2");
}

TEST(InitialTest, WithoutAdapterNothingChanges) {
    OperationsRig rig;
    // With no interfaces there is no adapter, so the log stays empty and nothing reaches the
    // device.
    rig.bus.SetInterfaces({});
    rig.Initial();
    EXPECT_TRUE(rig.port.Log().empty());
    EXPECT_TRUE(rig.Received().empty());
}

}  // namespace
