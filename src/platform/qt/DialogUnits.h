#pragma once

// Dialog units: the font-relative measure in which the main dialog's template
// gives its sizes and positions. A horizontal unit is a quarter of the
// font's average character width, a vertical unit an eighth of its height,
// so the layout keeps its proportions whatever font the desktop uses.

#include "ui/DialogTemplate.h"  // DialogRect

struct DialogBaseUnits {
    int x = 0;  // average character width, in pixels
    int y = 0;  // character height, in pixels
};

// The base units of a font, from the total width in pixels of the 52 letters
// "A".."Z" and "a".."z" and the font's height in pixels. The average width is
// rounded to the nearest pixel.
DialogBaseUnits BaseUnitsFromLetters(int lettersWidth, int fontHeight);

// Dialog units to pixels: every coordinate on its own, rounded to the
// nearest pixel (halves away from zero).
int HorizontalPixels(int dialogUnits, DialogBaseUnits base);
int VerticalPixels(int dialogUnits, DialogBaseUnits base);
DialogRect ToPixels(DialogRect dialogUnits, DialogBaseUnits base);
