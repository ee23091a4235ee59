#pragma once

// The main dialog's template: its size, its seven controls in template order
// (which is also their tab order) and the items the page combo box starts
// with. Sizes and positions are in dialog units, the font-relative measure a
// window port turns into pixels. Plain data, so that the Qt dialog and the
// tests' recording window start from the same controls.

#include "ui/WindowPort.h"

#include <array>
#include <string_view>

struct DialogRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const DialogRect&) const = default;
};

enum class ControlKind {
    CentredText,    // static text, centred, words wrapped
    LeftText,       // static text, left-aligned, words wrapped
    ProgressBar,    // range 0 to 100, framed, no text of its own
    DropDownList,   // a combo box that cannot be typed into
    DefaultButton,  // push button pressed by Enter unless another has focus
    PushButton,
};

struct ControlTemplate {
    int id;
    std::string_view name;  // the control's object name
    ControlKind kind;
    std::string_view text;
    DialogRect rect;
};

inline constexpr int kMainDialogWidth = 320;
inline constexpr int kMainDialogHeight = 80;
// The height of the page combo box's list when it is dropped down; closed,
// the box is one row high.
inline constexpr int kPageListDroppedHeight = 164;

inline constexpr std::array<ControlTemplate, 7> kMainDialogControls{{
    {IDC_STATIC, "IDC_STATIC", ControlKind::CentredText, "", {24, 26, 271, 28}},
    {IDC_PROGRESS, "IDC_PROGRESS", ControlKind::ProgressBar, "", {17, 62, 285, 9}},
    {IDC_PAGE, "IDC_PAGE", ControlKind::DropDownList, "", {17, 33, 106, kPageListDroppedHeight}},
    {IDOK, "IDOK", ControlKind::DefaultButton, "Save to PC", {134, 33, 50, 14}},
    {IDC_LOAD, "IDC_LOAD", ControlKind::PushButton, "Load from PC", {194, 33, 50, 14}},
    {IDC_INITIAL, "IDC_INITIAL", ControlKind::PushButton, "Initial", {253, 33, 50, 14}},
    {IDC_STATUS, "IDC_STATUS", ControlKind::LeftText, "Static", {17, 49, 110, 12}},
}};

// Added to IDC_PAGE in this order when the dialog is created; the index of
// an item is its page number.
inline constexpr std::array<std::string_view, 10> kPageItems{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
