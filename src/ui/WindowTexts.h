#pragma once

// The fixed texts and the text font of the main window and its boxes. They
// are the program's own words and are shown exactly as written here.

#include <string_view>

// The window title, also the caption of Save's "Finish" box.
constexpr std::string_view kWindowTitle = "Kestrin for Dulan Fight Stick VMU Tool";

// The instruction text of the disconnected view. The inner quotes are part
// of the text, and the line feed splits it into two lines.
constexpr std::string_view kInstructionText =
    "Please hold down \"VMU\" button and then plug USB cable to PC.\n"
    "Then you can switch the function setting device.";

// The font of the instruction text and the status text.
constexpr std::string_view kTextFontFamily = "Arial";
constexpr int kTextFontPointSize = 13;

// The caption of an unowned box that is given none, as the platform's own
// message box would show it.
constexpr std::string_view kDefaultBoxCaption = "Error";

// The application's name when the executable's path cannot be found: the
// name the program is installed under.
constexpr std::string_view kFallbackApplicationName = "pavlune";
