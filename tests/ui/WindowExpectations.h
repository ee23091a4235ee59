#pragma once

// Checks of what the main window shows, shared by the window's tests.

#include "fakes/FakeWindowPort.h"

#include <gtest/gtest.h>

#include <string>

// The page combo box and the three buttons: shown, hidden, enabled and
// disabled together.
inline constexpr int kOperationControls[] = {IDOK, IDC_LOAD, IDC_INITIAL, IDC_PAGE};

enum class View { Connected, Disconnected };

// The instruction text is shown exactly in the disconnected view, the four
// operation controls exactly in the connected one, and the progress bar in
// neither.
inline testing::AssertionResult ShowsView(const FakeWindowPort& port, View view) {
    const bool connected = view == View::Connected;
    std::string wrong;
    if (port.Control(IDC_STATIC).shown == connected)
        wrong += " IDC_STATIC";
    for (const int id : kOperationControls)
        if (port.Control(id).shown != connected)
            wrong += " " + ControlName(id);
    if (port.Control(IDC_PROGRESS).shown)
        wrong += " IDC_PROGRESS";
    if (wrong.empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "wrong visibility for" << wrong << " in the " << (connected ? "connected" : "disconnected") << " view";
}

inline testing::AssertionResult OperationControlsEnabled(const FakeWindowPort& port, bool enabled) {
    for (const int id : kOperationControls)
        if (port.Control(id).enabled != enabled)
            return testing::AssertionFailure() << ControlName(id) << (enabled ? " is disabled" : " is enabled");
    return testing::AssertionSuccess();
}
