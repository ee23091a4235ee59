#pragma once

// Our stand-in for the dialog framework: the main dialog's controls by ID,
// its title and icon, message boxes, file dialogs, the message pump, calls
// handed to the window's thread and one-shot timers. Implementations: the
// Qt 6 Widgets port and the tests' recording fake.
//
// Every call except PostToWindowThread is made on the window's thread.

#include "transfer/TransferWindow.h"  // MessageIcon

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Resource and control IDs of the main dialog.
constexpr int IDR_MAINFRAME = 128;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDC_STATIC = -1;  // the instruction text
constexpr int IDC_LOAD = 1000;
constexpr int IDC_PROGRESS = 1001;
constexpr int IDC_PAGE = 1002;
constexpr int IDC_INITIAL = 1005;
constexpr int IDC_STATUS = 1006;

// What the port delivers to the window's logic, on the window's thread.
class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    // Before the window is first shown. Returns true to let the framework
    // focus the first control that takes focus.
    virtual bool OnInitDialog() = 0;
    // A command: IDOK (the Save button or Enter), IDC_LOAD, IDC_INITIAL, or
    // IDCANCEL (Escape).
    virtual void OnCommand(int id) = 0;
    // The close box, the system menu or Alt+F4.
    virtual void OnClose() = 0;
};

class WindowPort {
public:
    virtual ~WindowPort() = default;

    // Creates the dialog from its template, calls events.OnInitDialog(),
    // shows it and runs it modally until EndDialog(). Returns its result.
    virtual int RunModal(WindowEvents& events) = 0;
    // Ends the modal run once control is back in the dialog's own loop.
    virtual void EndDialog(int result) = 0;

    virtual void ShowControl(int id, bool shown) = 0;
    virtual void EnableControl(int id, bool enabled) = 0;
    virtual void SetControlText(int id, std::string_view text) = 0;
    virtual void SetControlFont(int id, std::string_view family, int pointSize) = 0;
    virtual void SetProgressPosition(int position) = 0;  // IDC_PROGRESS, 0 to 100
    virtual int ComboSelection() = 0;                    // IDC_PAGE's selected index
    virtual void SetComboSelection(int index) = 0;
    virtual void SetWindowTitle(std::string_view title) = 0;
    virtual void SetWindowIcon(int iconId) = 0;

    // Owned: modal to the main window, returns when closed. Unowned: returns
    // at once and leaves the main window usable.
    virtual void MessageBoxOwned(std::string_view text, std::string_view caption, MessageIcon icon) = 0;
    virtual void MessageBoxUnowned(std::string_view text, std::string_view caption, MessageIcon icon) = 0;

    // File dialogs owned by the main window, in the given folder (or the
    // platform's default), showing one filter entry given as
    // "Display(*.a;*.b)|*.a;*.b||". Empty when cancelled. The save dialog
    // never asks before an existing file and adds no suffix of its own.
    virtual std::optional<std::string> OpenFileDialog(std::string_view filter, const std::optional<std::string>& initialFolder) = 0;
    virtual std::optional<std::string> SaveFileDialog(std::string_view filter, const std::optional<std::string>& initialFolder) = 0;

    virtual void PumpMessages() = 0;
    virtual void PostToWindowThread(std::function<void()> call) = 0;
    virtual TransferWindow::TimerId StartOneShotTimer(std::chrono::milliseconds delay, std::function<void()> call) = 0;
    virtual void CancelTimer(TransferWindow::TimerId timer) = 0;

    // The full path of the program's executable, when it can be found.
    virtual std::optional<std::string> ExecutablePath() = 0;
};
