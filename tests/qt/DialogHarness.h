#pragma once

// Runs the Qt port's main dialog under test: a stand-in for the window's
// logic that records what the port delivers, a runner that drives the
// running dialog from a script, and a watcher that acts on the next modal
// window (a box or a file dialog) from inside its own event loop.

#include "platform/qt/QtWindowPort.h"

#include <QTimer>
#include <chrono>
#include <functional>
#include <vector>

class QDialog;
class QWidget;

// Records commands and close requests. Like the real logic, it ends the
// dialog with IDCANCEL on Escape and on a close request, unless told not to.
class RecordingEvents final : public WindowEvents {
public:
    explicit RecordingEvents(WindowPort& port) : port_(port) {}

    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void OnClose() override;

    std::function<void()> onInit;           // runs inside OnInitDialog
    std::function<void(int id)> onCommand;  // runs after a command is recorded
    bool focusFirstControl = true;          // what OnInitDialog returns
    bool endOnCancelAndClose = true;

    std::vector<int> commands;
    int closeRequests = 0;

private:
    WindowPort& port_;
};

// Runs the dialog modally and calls `script` once it is shown and active.
// Afterwards ends the dialog with kScriptDone unless the script ended it.
// Should the script still run after `timeout` (hung in a modal loop, say),
// a watchdog closes every modal window, ends the dialog and fails the test.
// Returns RunModal's result.
constexpr int kScriptDone = 4242;
int RunDialog(QtWindowPort& port, WindowEvents& events, const std::function<void(QDialog& dialog)>& script,
              std::chrono::seconds timeout = std::chrono::seconds(20));

// Calls `action` once, from the event loop of the first modal window other
// than `except` that becomes the active modal widget while this object
// lives. The action must close that window.
class ModalWatcher {
public:
    ModalWatcher(QWidget* except, std::function<void(QWidget& modal)> action);
    bool Ran() const { return ran_; }

private:
    QTimer poll_;
    bool ran_ = false;
};

// The dialog's control with this object name ("IDC_PAGE"); fails the test
// and returns null when there is none.
QWidget* ControlNamed(QDialog& dialog, const char* name);

// A mouse click on the middle of `widget` delivered through its window, the
// way the platform delivers it: a window blocked by a modal one drops it.
void ClickThroughWindow(QWidget& widget);
