// Dialog units to pixels. Base units of 6 × 13 pixels are those of the
// 8-point system dialog font on a 96-dpi Windows desktop, where the main
// dialog's 320 × 80 units are 480 × 130 pixels; the odd bases check the
// rounding of halves.

#include "platform/qt/DialogUnits.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

// One case for BaseUnitsFromLetters: a letters width and a font height in, the expected base units
// out, and a name for the test.
struct BaseCase {
    const char* name;
    int lettersWidth;
    int fontHeight;
    DialogBaseUnits expected;
};

// gtest prints a parameter through PrintTo; printing only the name keeps failure messages short.
void PrintTo(const BaseCase& c, std::ostream* out) {
    *out << c.name;
}

class BaseUnitsTest : public testing::TestWithParam<BaseCase> {};

// The cases fit the width divided by 52 and rounded half up, with the height passed through: 312 /
// 52 = 6, 285 / 52 ≈ 5.48 gives 5, 286 / 52 = 5.5 gives 6, 364 / 52 = 7.
TEST_P(BaseUnitsTest, AverageWidthIsRoundedToTheNearestPixel) {
    const BaseCase& c = GetParam();
    const DialogBaseUnits base = BaseUnitsFromLetters(c.lettersWidth, c.fontHeight);
    EXPECT_EQ(base.x, c.expected.x);
    EXPECT_EQ(base.y, c.expected.y);
}

// The last argument names each instance after its case, e.g.
// Cases/BaseUnitsTest.AverageWidthIsRoundedToTheNearestPixel/Half.
INSTANTIATE_TEST_SUITE_P(Cases, BaseUnitsTest,
                         testing::Values(BaseCase{"Exact", 312, 13, {6, 13}}, BaseCase{"BelowHalf", 285, 13, {5, 13}},  // 5.48
                                         BaseCase{"Half", 286, 13, {6, 13}},                                            // 5.5
                                         BaseCase{"LargerFont", 364, 16, {7, 16}}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// One rectangle in dialog units, the base units to scale it by and the pixels expected.
struct RectCase {
    const char* name;
    DialogBaseUnits base;
    DialogRect dialogUnits;
    DialogRect expected;
};

void PrintTo(const RectCase& c, std::ostream* out) {
    *out << c.name;
}

class ToPixelsTest : public testing::TestWithParam<RectCase> {};

// The expected values fit the first and third coordinates times base.x / 4 and the second and
// fourth times base.y / 8, rounded half up: the SaveButton's 33 × 13 / 8 = 53.625 gives 54, and
// the ProgressBar's 285 × 6 / 4 = 427.5 gives 428.
TEST_P(ToPixelsTest, ScalesEachCoordinateOnItsOwn) {
    const RectCase& c = GetParam();
    EXPECT_EQ(ToPixels(c.dialogUnits, c.base), c.expected);
}

// OddBase produces halves on both axes, 2 × 7 / 4 = 3.5 and 4 × 15 / 8 = 7.5, and expects both
// rounded up.
INSTANTIATE_TEST_SUITE_P(Cases, ToPixelsTest,
                         testing::Values(RectCase{"WholeDialog", {6, 13}, {0, 0, 320, 80}, {0, 0, 480, 130}},
                                         RectCase{"SaveButton", {6, 13}, {134, 33, 50, 14}, {201, 54, 75, 23}},   // 53.625, 22.75
                                         RectCase{"ProgressBar", {6, 13}, {17, 62, 285, 9}, {26, 101, 428, 15}},  // 25.5, 100.75, 427.5, 14.625
                                         RectCase{"OddBase", {7, 15}, {1, 1, 2, 4}, {2, 2, 4, 8}}),               // 1.75, 1.875, 3.5, 7.5
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
