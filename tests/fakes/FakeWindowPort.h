#pragma once

// A window port that draws nothing and records everything, for the logic
// tests.
//
// Controls start as the dialog template leaves them: all seven shown and
// enabled, with the template's texts and the dialog font. Every call that
// changes something updates that state and adds one line to Log():
//
//   "show IDC_STATIC"  "hide IDC_PROGRESS"  "enable IDOK"  "disable IDC_PAGE"
//   "text IDC_STATUS: Initial Page Number: 3"  "font IDC_STATIC: Arial 13"
//   "progress 50"  "combo 0"  "title: ..."  "icon 128"
//   "owned box: Finish | pavlune"  "unowned box: Check Sum Error | Error"
//   "open dialog"  "save dialog"  "end dialog 2"  "run modal"
//   "start timer 1 after 50 ms"  "cancel timer 1"  "fire timer 1"
//
// Pumping messages is counted, not logged: Load pumps 256 times.
//
// Threads. The thread that constructs the fake is the window's thread.
// PostToWindowThread may be called from any thread; the calls it queues run
// on the thread that calls PumpMessages(), RunPending() or RunUntil(). Any
// other call made from another thread is recorded all the same (the fake
// is locked inside) and counted in OffThreadCalls(), so a test can prove
// that the logic keeps to the window's thread.
//
// Answers. File dialogs answer from queues the test fills (a path, or
// nullopt for cancel; an empty queue cancels). Hooks let a test act while a
// file dialog or a message box is open, and at every pump, for instance to
// fire device events or to close the window in the middle of an operation.
// Hooks and posted calls run with no lock held.
//
// Timers never fire on their own: FireTimers() fires every pending one now,
// AdvanceTime() moves a fake clock and fires those that fall due, and
// RunUntil() fires them as they come. A fired timer runs on the calling
// thread.
//
// RunModal(events) calls events.OnInitDialog(), then the modal loop the
// test set (if any) with the same events, then returns: it never waits.
// The loop stands for the user; it may send commands, close the window or
// fire device events. RunModal returns the result given to EndDialog, or
// kNotEnded.

#include "ui/WindowPort.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct FakeControl {
    bool shown = true;
    bool enabled = true;
    std::string text;
    std::string fontFamily;  // empty: the dialog font
    int fontPointSize = 0;

    friend bool operator==(const FakeControl&, const FakeControl&) = default;
};

struct FakeMessageBox {
    std::string text;
    std::string caption;
    MessageIcon icon = MessageIcon::None;
    bool owned = false;

    friend bool operator==(const FakeMessageBox&, const FakeMessageBox&) = default;
};

struct FakeFileDialog {
    bool save = false;
    std::string filter;
    std::optional<std::string> initialFolder;
};

struct FakeTimer {
    TransferWindow::TimerId id = 0;
    std::chrono::milliseconds delay{0};
    bool cancelled = false;
    bool fired = false;
};

class FakeWindowPort final : public WindowPort {
public:
    static constexpr int kNotEnded = -1000;
    static constexpr const char* kDefaultExecutablePath = "/opt/pavlune/bin/pavlune";

    FakeWindowPort();

    // WindowPort
    int RunModal(WindowEvents& events) override;
    void EndDialog(int result) override;
    void ShowControl(int id, bool shown) override;
    void EnableControl(int id, bool enabled) override;
    void SetControlText(int id, std::string_view text) override;
    void SetControlFont(int id, std::string_view family, int pointSize) override;
    void SetProgressPosition(int position) override;
    int ComboSelection() override;
    void SetComboSelection(int index) override;
    void SetWindowTitle(std::string_view title) override;
    void SetWindowIcon(int iconId) override;
    void MessageBoxOwned(std::string_view text, std::string_view caption, MessageIcon icon) override;
    void MessageBoxUnowned(std::string_view text, std::string_view caption, MessageIcon icon) override;
    std::optional<std::string> OpenFileDialog(std::string_view filter, const std::optional<std::string>& initialFolder) override;
    std::optional<std::string> SaveFileDialog(std::string_view filter, const std::optional<std::string>& initialFolder) override;
    void PumpMessages() override;
    void PostToWindowThread(std::function<void()> call) override;
    TransferWindow::TimerId StartOneShotTimer(std::chrono::milliseconds delay, std::function<void()> call) override;
    void CancelTimer(TransferWindow::TimerId timer) override;
    std::optional<std::string> ExecutablePath() override;

    // What the window shows now.
    FakeControl Control(int id) const;
    std::map<int, FakeControl> Controls() const;
    int ProgressPosition() const;
    std::vector<int> ProgressHistory() const;  // every position set, in order
    std::string Title() const;
    std::optional<int> Icon() const;
    std::vector<FakeMessageBox> MessageBoxes() const;
    std::vector<FakeFileDialog> FileDialogs() const;
    std::vector<std::string> Log() const;
    // Forgets the log and the progress history, so that a test sees only
    // what follows its set-up. What the window shows stays.
    void ClearLog();

    // How the window was driven.
    std::optional<int> EndResult() const;  // the last EndDialog result
    int EndDialogCount() const;
    int PumpCount() const;
    int RunModalCount() const;
    int OffThreadCalls() const;

    // Test set-up. SelectPage changes the combo box's selection as the
    // user would, without a log line.
    void SelectPage(int index);
    void SetExecutablePath(std::optional<std::string> path);
    void QueueOpenAnswer(std::optional<std::string> path);
    void QueueSaveAnswer(std::optional<std::string> path);
    void SetFileDialogHook(std::function<void(const FakeFileDialog&)> hook);
    void SetMessageBoxHook(std::function<void(const FakeMessageBox&)> hook);
    void SetPumpHook(std::function<void(int pumpNumber)> hook);  // before the posted calls run
    void SetModalLoop(std::function<void(WindowEvents&)> loop);

    // Runs every posted call, including those posted meanwhile, on the
    // calling thread. Returns how many ran.
    int RunPending();
    // Runs posted calls and fires timers as they come, waiting for posts
    // from other threads, until `done` returns true or `limit` has passed.
    // Returns whether `done` came true.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

    std::vector<FakeTimer> Timers() const;
    int PendingTimerCount() const;
    // Fires every pending timer now, in the order started. Returns how many.
    int FireTimers();
    // Moves the fake clock on and fires, in due order, the timers that fall
    // due by then. Returns how many.
    int AdvanceTime(std::chrono::milliseconds by);

private:
    struct TimerRecord {
        FakeTimer info;
        std::chrono::milliseconds due{0};
        std::function<void()> call;
    };

    void NoteThread();
    void AddLog(std::string line);  // with the lock held
    bool FireTimer(TransferWindow::TimerId id);
    bool HasTimerPendingLocked() const;
    std::optional<std::string> AnswerFileDialog(bool save, std::string_view filter, const std::optional<std::string>& initialFolder);
    void RecordBox(std::string_view text, std::string_view caption, MessageIcon icon, bool owned);

    const std::thread::id windowThread_;
    std::atomic<int> offThreadCalls_{0};

    mutable std::mutex mutex_;
    std::condition_variable postedOrTimer_;
    std::map<int, FakeControl> controls_;
    int progress_ = 0;
    std::vector<int> progressHistory_;
    int comboSelection_ = -1;
    std::string title_;
    std::optional<int> icon_;
    std::vector<FakeMessageBox> boxes_;
    std::vector<FakeFileDialog> fileDialogs_;
    std::vector<std::string> log_;
    std::optional<int> endResult_;
    int endDialogCount_ = 0;
    int pumpCount_ = 0;
    int runModalCount_ = 0;
    std::optional<std::string> executablePath_ = kDefaultExecutablePath;
    std::deque<std::optional<std::string>> openAnswers_;
    std::deque<std::optional<std::string>> saveAnswers_;
    std::function<void(const FakeFileDialog&)> fileDialogHook_;
    std::function<void(const FakeMessageBox&)> messageBoxHook_;
    std::function<void(int)> pumpHook_;
    std::function<void(WindowEvents&)> modalLoop_;
    std::deque<std::function<void()>> posted_;
    std::vector<TimerRecord> timers_;
    std::chrono::milliseconds now_{0};
};

// "IDOK", "IDC_PAGE", ... for a control ID; the number for any other.
std::string ControlName(int id);
