/*
 * Converts dialog-template units to pixels through one integer helper that rounds to nearest,
 * halves away from zero.
 */
#include "platform/qt/DialogUnits.h"

namespace {

// a × b / c rounded to the nearest integer, halves away from zero; c > 0.
int ScaleRounded(int a, int b, int c) {
    // Widened so that a × b cannot overflow int.
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    // Integer division truncates toward zero, so half is added or subtracted first: 7 × 5 / 4
    // gives (35 + 2) / 4 = 9, and −7 × 5 / 4 gives (−35 − 2) / 4 = −9.
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

DialogBaseUnits BaseUnitsFromLetters(int lettersWidth, int fontHeight) {
    // For example, letters 390 px wide average 7.5, which rounds to (390 + 26) / 52 = 8.
    return {ScaleRounded(lettersWidth, 1, 52), fontHeight};
}

int HorizontalPixels(int dialogUnits, DialogBaseUnits base) {
    return ScaleRounded(dialogUnits, base.x, 4);
}

int VerticalPixels(int dialogUnits, DialogBaseUnits base) {
    return ScaleRounded(dialogUnits, base.y, 8);
}

DialogRect ToPixels(DialogRect dialogUnits, DialogBaseUnits base) {
    return {HorizontalPixels(dialogUnits.x, base), VerticalPixels(dialogUnits.y, base), HorizontalPixels(dialogUnits.width, base),
            VerticalPixels(dialogUnits.height, base)};
}
