#pragma once

// The fixed texts of the three operations: the file dialogs' filter, the
// status text and every message box. They are the program's own words and
// are shown exactly as written here.

#include <string_view>

// One filter entry: "Display text|patterns||".
constexpr std::string_view kImageFileFilter = "Data Files(*.dcm;*.bin;*.vmu)|*.dcm;*.bin;*.vmu||";

// Initial's status text: this prefix and the page as a decimal number.
constexpr std::string_view kInitialStatusPrefix = "Initial Page Number: ";

// The boxes of Load and Initial, owned by the window.
constexpr std::string_view kFinishText = "Finish";
constexpr std::string_view kWriteErrorText = "Write Error";
constexpr std::string_view kFileSizeErrorText = "File Size Error";  // a file shorter than one image
constexpr std::string_view kFileReadErrorText = "File Read Error";  // a file that failed while being read

// Save's boxes. The creation failure is owned by the window; the outcomes
// have no owner.
constexpr std::string_view kCantCreateText = "Can't Create New File";
constexpr std::string_view kVmuReadErrorText = "VMU Read Error";
constexpr std::string_view kChecksumErrorText = "Check Sum Error";
constexpr std::string_view kFileWriteErrorText = "File Write Error";

// What Save appends to a chosen name that has no extension: such a file is
// saved in raw order.
constexpr std::string_view kDefaultSaveExtension = ".vmu";
