// Save then Load of the same file gives back the page byte for byte, for
// every kind of name. Fixture origins: the names and their byte orders are
// the file-name rules (.vmu and .bin raw, anything else device order, no
// extension saved as .vmu); the page pattern is made here.

#include "OperationsRig.h"
#include "WireReports.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct RoundTripCase {
    const char* chosen;  // the name typed in the save dialog
    const char* saved;   // the file that appears
    bool raw;            // its contents are in raw order
};

// Names the case in test output in place of its bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.chosen;
}

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, SaveThenLoadGivesBackThePage) {
    const RoundTripCase& c = GetParam();
    OperationsRig rig;
    const VmuImage page = PatternImage(31);
    rig.adapter->SetPage(2, page);

    ASSERT_TRUE(rig.Save(rig.Path(c.chosen), 2));
    ASSERT_EQ(rig.port.MessageBoxes().back(), SaveFinishedBox());
    EXPECT_EQ(rig.FolderEntries(), std::set<std::string>{c.saved});
    const Bytes file = ReadBytes(rig.Path(c.saved));
    EXPECT_EQ(file, c.raw ? Reversed4(page) : Bytes(page.begin(), page.end()));

    rig.Load(rig.Path(c.saved), 5);
    EXPECT_EQ(rig.port.MessageBoxes().back(), OwnedBox("Finish"));
    EXPECT_EQ(rig.adapter->Page(5), page);
}

INSTANTIATE_TEST_SUITE_P(Names, RoundTrip,
                         testing::Values(RoundTripCase{"image.vmu", "image.vmu", true}, RoundTripCase{"image.bin", "image.bin", true},
                                         RoundTripCase{"image.dcm", "image.dcm", false}, RoundTripCase{"image", "image.vmu", true},
                                         RoundTripCase{"image.txt", "image.txt", false}, RoundTripCase{"IMAGE.BIN", "IMAGE.BIN", true},
                                         RoundTripCase{"Image.Dcm", "Image.Dcm", false}, RoundTripCase{"backup.dcm.bin", "backup.dcm.bin", true}),
                         [](const auto& testCase) {
                             std::string name;
                             for (const char ch : std::string(testCase.param.chosen))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

}  // namespace
