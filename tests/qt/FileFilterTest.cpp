// Parsing the Windows-style filter text of the file dialogs. The first case
// is the filter the Load and Save handlers pass; the others are the shapes
// the common dialog accepts or stops at.

#include "platform/qt/FileFilter.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

// One case: a name for the report, the filter text handed to ParseFileFilter and the entries it
// must return, in order.
struct FilterCase {
    const char* name;
    const char* filter;
    std::vector<FileFilterEntry> expected;
};

// gtest calls this to show a parameter; printing the name alone keeps a failing case readable
// instead of a dump of the struct's bytes.
void PrintTo(const FilterCase& c, std::ostream* out) {
    *out << c.name;
}

class ParseFileFilterTest : public testing::TestWithParam<FilterCase> {};

TEST_P(ParseFileFilterTest, GivesTheEntriesInOrder) {
    // The whole vector is compared, so an extra, a missing or a reordered entry each fails the
    // case.
    EXPECT_EQ(ParseFileFilter(GetParam().filter), GetParam().expected);
}

// Each case's name becomes the test's suffix, e.g.
// Cases/ParseFileFilterTest.GivesTheEntriesInOrder/TwoEntries, so names must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ParseFileFilterTest,
                         testing::Values(FilterCase{"ImageFiles",
                                                    "Data Files(*.dcm;*.bin;*.vmu)|*.dcm;*.bin;*.vmu||",
                                                    {{"Data Files(*.dcm;*.bin;*.vmu)", {"*.dcm", "*.bin", "*.vmu"}}}},
                                         FilterCase{"TwoEntries", "Images|*.vmu|All Files (*.*)|*.*||", {{"Images", {"*.vmu"}}, {"All Files (*.*)", {"*.*"}}}},
                                         FilterCase{"WithoutClosingBars", "Images|*.vmu", {{"Images", {"*.vmu"}}}},
                                         FilterCase{"BlanksAndEmptyPatterns", "Images| *.dcm ;;*.bin ;|", {{"Images", {"*.dcm", "*.bin"}}}},
                                         FilterCase{"EmptyDisplayEndsTheList", "Images|*.vmu||Hidden|*.bin||", {{"Images", {"*.vmu"}}}},
                                         FilterCase{"DisplayWithoutPatterns", "Images|*.vmu|Lonely", {{"Images", {"*.vmu"}}}},
                                         FilterCase{"NoPatternAtAll", "Images| ; |Bins|*.bin||", {{"Bins", {"*.bin"}}}}, FilterCase{"Empty", "", {}}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
