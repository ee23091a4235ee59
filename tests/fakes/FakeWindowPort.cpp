/*
 * Implements the window port as an in-memory recorder. Each WindowPort call notes whether it came
 * from the constructing thread, updates the shown state under one mutex and appends a log line;
 * getters return copies of that state. Posted calls and timers are queued and run only when a test
 * drives them through PumpMessages, RunPending, RunUntil, FireTimers or AdvanceTime. Hooks, the
 * modal loop, posted calls and timer callbacks are copied or moved out under the lock and called
 * after it is released, because they call back into the port and std::mutex is not recursive.
 * Timer ids are one more than their index in timers_, which only grows.
 */
#include "fakes/FakeWindowPort.h"

#include "ui/DialogTemplate.h"

#include <algorithm>
#include <utility>

// Looks the ID up in the dialog template by linear search. An ID found nowhere comes back as its
// number, so 9999 becomes "9999".
std::string ControlName(int id) {
    for (const ControlTemplate& control : kMainDialogControls)
        if (control.id == id)
            return std::string(control.name);
    // Escape's command is no control of the template but is logged by name.
    return id == IDCANCEL ? "IDCANCEL" : std::to_string(id);
}

namespace {

// Suffix for a message box's log line. Only the error icon shows; other icons add nothing.
std::string IconName(MessageIcon icon) {
    return icon == MessageIcon::Error ? " (error icon)" : "";
}

}  // namespace

// Seeds one entry per template control so that Control() and Controls() report their texts from
// the start. Shown and enabled come from FakeControl's defaults.
FakeWindowPort::FakeWindowPort() : windowThread_(std::this_thread::get_id()) {
    // The dialog template's controls, all visible and enabled.
    for (const ControlTemplate& control : kMainDialogControls)
        controls_[control.id].text = std::string(control.text);
}

// Counted on an atomic before any locking, so OffThreadCalls reads it without the mutex.
// PostToWindowThread and the test set-up methods do not call this, as any thread may use them.
void FakeWindowPort::NoteThread() {
    if (std::this_thread::get_id() != windowThread_)
        ++offThreadCalls_;
}

// Callers hold mutex_; log_ has no other guard.
void FakeWindowPort::AddLog(std::string line) {
    log_.push_back(std::move(line));
}

int FakeWindowPort::RunModal(WindowEvents& events) {
    NoteThread();
    std::function<void(WindowEvents&)> loop;
    {
        std::lock_guard lock(mutex_);
        ++runModalCount_;
        // Cleared so that a result from an earlier run does not count as the end of this one.
        endResult_.reset();
        AddLog("run modal");
        // Copied under the lock and called only after the lock is released, because the loop may
        // call EndDialog or other members that take mutex_.
        loop = modalLoop_;
    }
    events.OnInitDialog();
    if (loop)
        loop(events);
    std::lock_guard lock(mutex_);
    // kNotEnded when neither OnInitDialog nor the loop called EndDialog.
    return endResult_.value_or(kNotEnded);
}

void FakeWindowPort::EndDialog(int result) {
    NoteThread();
    std::lock_guard lock(mutex_);
    // Only the latest result is kept; endDialogCount_ shows repeated calls.
    endResult_ = result;
    ++endDialogCount_;
    AddLog("end dialog " + std::to_string(result));
}

void FakeWindowPort::ShowControl(int id, bool shown) {
    NoteThread();
    std::lock_guard lock(mutex_);
    // operator[] adds an entry for an ID not in the template. That entry then starts shown and
    // enabled, with empty text.
    controls_[id].shown = shown;
    AddLog((shown ? "show " : "hide ") + ControlName(id));
}

void FakeWindowPort::EnableControl(int id, bool enabled) {
    NoteThread();
    std::lock_guard lock(mutex_);
    controls_[id].enabled = enabled;
    AddLog((enabled ? "enable " : "disable ") + ControlName(id));
}

void FakeWindowPort::SetControlText(int id, std::string_view text) {
    NoteThread();
    std::lock_guard lock(mutex_);
    controls_[id].text = std::string(text);
    AddLog("text " + ControlName(id) + ": " + std::string(text));
}

void FakeWindowPort::SetControlFont(int id, std::string_view family, int pointSize) {
    NoteThread();
    std::lock_guard lock(mutex_);
    controls_[id].fontFamily = std::string(family);
    controls_[id].fontPointSize = pointSize;
    AddLog("font " + ControlName(id) + ": " + std::string(family) + " " + std::to_string(pointSize));
}

void FakeWindowPort::SetProgressPosition(int position) {
    NoteThread();
    std::lock_guard lock(mutex_);
    progress_ = position;
    // The history keeps every value, repeats included, until ClearLog.
    progressHistory_.push_back(position);
    AddLog("progress " + std::to_string(position));
}

int FakeWindowPort::ComboSelection() {
    NoteThread();
    std::lock_guard lock(mutex_);
    return comboSelection_;
}

void FakeWindowPort::SetComboSelection(int index) {
    NoteThread();
    std::lock_guard lock(mutex_);
    comboSelection_ = index;
    // Logged, unlike SelectPage, which sets the same field as a user would.
    AddLog("combo " + std::to_string(index));
}

void FakeWindowPort::SetWindowTitle(std::string_view title) {
    NoteThread();
    std::lock_guard lock(mutex_);
    title_ = std::string(title);
    AddLog("title: " + title_);
}

void FakeWindowPort::SetWindowIcon(int iconId) {
    NoteThread();
    std::lock_guard lock(mutex_);
    icon_ = iconId;
    AddLog("icon " + std::to_string(iconId));
}

void FakeWindowPort::RecordBox(std::string_view text, std::string_view caption, MessageIcon icon, bool owned) {
    NoteThread();
    FakeMessageBox box{std::string(text), std::string(caption), icon, owned};
    std::function<void(const FakeMessageBox&)> hook;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the hook runs, so MessageBoxes() called inside the hook already lists
        // this box.
        boxes_.push_back(box);
        AddLog(std::string(owned ? "owned" : "unowned") + " box: " + box.text + " | " + box.caption + IconName(icon));
        hook = messageBoxHook_;
    }
    // The box is open while the hook runs.
    if (hook)
        hook(box);
}

void FakeWindowPort::MessageBoxOwned(std::string_view text, std::string_view caption, MessageIcon icon) {
    RecordBox(text, caption, icon, true);
}

void FakeWindowPort::MessageBoxUnowned(std::string_view text, std::string_view caption, MessageIcon icon) {
    RecordBox(text, caption, icon, false);
}

std::optional<std::string> FakeWindowPort::AnswerFileDialog(bool save, std::string_view filter, const std::optional<std::string>& initialFolder) {
    NoteThread();
    FakeFileDialog dialog{save, std::string(filter), initialFolder};
    std::function<void(const FakeFileDialog&)> hook;
    {
        std::lock_guard lock(mutex_);
        fileDialogs_.push_back(dialog);
        AddLog(save ? "save dialog" : "open dialog");
        hook = fileDialogHook_;
    }
    // The dialog is open while the hook runs; it may still queue the answer.
    if (hook)
        hook(dialog);
    std::lock_guard lock(mutex_);
    // Open and save dialogs draw from separate queues. A queued nullopt and an empty queue both
    // read as cancel.
    auto& answers = save ? saveAnswers_ : openAnswers_;
    if (answers.empty())
        return std::nullopt;
    std::optional<std::string> answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

std::optional<std::string> FakeWindowPort::OpenFileDialog(std::string_view filter, const std::optional<std::string>& initialFolder) {
    return AnswerFileDialog(false, filter, initialFolder);
}

std::optional<std::string> FakeWindowPort::SaveFileDialog(std::string_view filter, const std::optional<std::string>& initialFolder) {
    return AnswerFileDialog(true, filter, initialFolder);
}

void FakeWindowPort::PumpMessages() {
    NoteThread();
    std::function<void(int)> hook;
    int number = 0;
    {
        std::lock_guard lock(mutex_);
        // Pump numbers start at 1 and count every pump, with or without a hook. Posted calls run
        // after the hook, including any the hook posts.
        number = ++pumpCount_;
        hook = pumpHook_;
    }
    if (hook)
        hook(number);
    RunPending();
}

// No NoteThread here, since any thread may post. The notify wakes a RunUntil that is waiting on
// another thread.
void FakeWindowPort::PostToWindowThread(std::function<void()> call) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(call));
    }
    postedOrTimer_.notify_all();
}

TransferWindow::TimerId FakeWindowPort::StartOneShotTimer(std::chrono::milliseconds delay, std::function<void()> call) {
    NoteThread();
    TransferWindow::TimerId id = 0;
    {
        std::lock_guard lock(mutex_);
        // The first id is 1 and id - 1 indexes timers_. Id 0 is never handed out, and AdvanceTime
        // uses it as "none". The due time is on the fake clock: a 50 ms delay at now_ 30 ms gives
        // due 80 ms.
        id = static_cast<TransferWindow::TimerId>(timers_.size()) + 1;
        timers_.push_back({FakeTimer{id, delay, false, false}, now_ + delay, std::move(call)});
        AddLog("start timer " + std::to_string(id) + " after " + std::to_string(delay.count()) + " ms");
    }
    postedOrTimer_.notify_all();
    return id;
}

void FakeWindowPort::CancelTimer(TransferWindow::TimerId timer) {
    NoteThread();
    std::lock_guard lock(mutex_);
    // Logged even for an unknown or already fired id. A fired timer is not marked cancelled, so
    // Timers() still shows it as fired.
    AddLog("cancel timer " + std::to_string(timer));
    for (TimerRecord& record : timers_)
        if (record.info.id == timer && !record.info.fired)
            record.info.cancelled = true;
}

std::optional<std::string> FakeWindowPort::ExecutablePath() {
    NoteThread();
    std::lock_guard lock(mutex_);
    return executablePath_;
}

// An unknown ID yields a default FakeControl without adding an entry, unlike the setters.
FakeControl FakeWindowPort::Control(int id) const {
    std::lock_guard lock(mutex_);
    const auto found = controls_.find(id);
    return found == controls_.end() ? FakeControl{} : found->second;
}

std::map<int, FakeControl> FakeWindowPort::Controls() const {
    std::lock_guard lock(mutex_);
    return controls_;
}

int FakeWindowPort::ProgressPosition() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

std::vector<int> FakeWindowPort::ProgressHistory() const {
    std::lock_guard lock(mutex_);
    return progressHistory_;
}

std::string FakeWindowPort::Title() const {
    std::lock_guard lock(mutex_);
    return title_;
}

std::optional<int> FakeWindowPort::Icon() const {
    std::lock_guard lock(mutex_);
    return icon_;
}

std::vector<FakeMessageBox> FakeWindowPort::MessageBoxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
}

std::vector<FakeFileDialog> FakeWindowPort::FileDialogs() const {
    std::lock_guard lock(mutex_);
    return fileDialogs_;
}

std::vector<std::string> FakeWindowPort::Log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

// Controls, title, boxes, timers and counters stay as they are.
void FakeWindowPort::ClearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
    progressHistory_.clear();
}

std::optional<int> FakeWindowPort::EndResult() const {
    std::lock_guard lock(mutex_);
    return endResult_;
}

int FakeWindowPort::EndDialogCount() const {
    std::lock_guard lock(mutex_);
    return endDialogCount_;
}

int FakeWindowPort::PumpCount() const {
    std::lock_guard lock(mutex_);
    return pumpCount_;
}

int FakeWindowPort::RunModalCount() const {
    std::lock_guard lock(mutex_);
    return runModalCount_;
}

int FakeWindowPort::OffThreadCalls() const {
    return offThreadCalls_.load();
}

// Neither counted as a window-thread call nor logged, since it stands for the user's own action.
void FakeWindowPort::SelectPage(int index) {
    std::lock_guard lock(mutex_);
    comboSelection_ = index;
}

void FakeWindowPort::SetExecutablePath(std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    executablePath_ = std::move(path);
}

void FakeWindowPort::QueueOpenAnswer(std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    openAnswers_.push_back(std::move(path));
}

void FakeWindowPort::QueueSaveAnswer(std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    saveAnswers_.push_back(std::move(path));
}

void FakeWindowPort::SetFileDialogHook(std::function<void(const FakeFileDialog&)> hook) {
    std::lock_guard lock(mutex_);
    fileDialogHook_ = std::move(hook);
}

void FakeWindowPort::SetMessageBoxHook(std::function<void(const FakeMessageBox&)> hook) {
    std::lock_guard lock(mutex_);
    messageBoxHook_ = std::move(hook);
}

void FakeWindowPort::SetPumpHook(std::function<void(int pumpNumber)> hook) {
    std::lock_guard lock(mutex_);
    pumpHook_ = std::move(hook);
}

void FakeWindowPort::SetModalLoop(std::function<void(WindowEvents&)> loop) {
    std::lock_guard lock(mutex_);
    modalLoop_ = std::move(loop);
}

// The lock is taken per call and released before the call runs, so a call may post more. Those
// join the queue and run in this same loop, which ends only when the queue is empty.
int FakeWindowPort::RunPending() {
    int ran = 0;
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(mutex_);
            if (posted_.empty())
                return ran;
            call = std::move(posted_.front());
            posted_.pop_front();
        }
        call();
        ++ran;
    }
}

// Must be called with mutex_ held; RunUntil uses it as its wait predicate.
bool FakeWindowPort::HasTimerPendingLocked() const {
    return std::any_of(timers_.begin(), timers_.end(), [](const TimerRecord& record) { return !record.info.cancelled && !record.info.fired; });
}

bool FakeWindowPort::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        RunPending();
        // FireTimers ignores delays, so a timer started by a posted call fires in the same round
        // without the fake clock moving.
        FireTimers();
        if (done())
            return true;
        std::unique_lock lock(mutex_);
        // The wait ends at once if a call was posted or a timer started meanwhile. Otherwise it
        // sleeps until another thread posts, or until the deadline.
        const bool woken = postedOrTimer_.wait_until(lock, deadline, [this] { return !posted_.empty() || HasTimerPendingLocked(); });
        if (!woken) {
            // Unlocked first because done may call getters that take mutex_. done gets one last
            // check at the deadline.
            lock.unlock();
            return done();
        }
    }
}

std::vector<FakeTimer> FakeWindowPort::Timers() const {
    std::lock_guard lock(mutex_);
    std::vector<FakeTimer> timers;
    for (const TimerRecord& record : timers_)
        timers.push_back(record.info);
    return timers;
}

int FakeWindowPort::PendingTimerCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(timers_.begin(), timers_.end(), [](const TimerRecord& record) { return !record.info.cancelled && !record.info.fired; }));
}

bool FakeWindowPort::FireTimer(TransferWindow::TimerId id) {
    std::function<void()> call;
    {
        std::lock_guard lock(mutex_);
        // at() throws std::out_of_range for an id that StartOneShotTimer never returned.
        TimerRecord& record = timers_.at(static_cast<std::size_t>(id - 1));
        // A timer fired or cancelled by an earlier one in the same round
        // does not fire again.
        if (record.info.cancelled || record.info.fired)
            return false;
        record.info.fired = true;
        // Moved out under the lock so the record reference is not used after unlocking. A callback
        // that starts a timer may grow timers_ and relocate its elements.
        call = std::move(record.call);
        AddLog("fire timer " + std::to_string(id));
    }
    call();
    return true;
}

int FakeWindowPort::FireTimers() {
    // The pending ids are taken as a snapshot first, so a timer started by a callback waits for
    // the next round. FireTimer's own check skips a timer cancelled by an earlier callback.
    std::vector<TransferWindow::TimerId> pending;
    {
        std::lock_guard lock(mutex_);
        for (const TimerRecord& record : timers_)
            if (!record.info.cancelled && !record.info.fired)
                pending.push_back(record.info.id);
    }
    int fired = 0;
    for (const TransferWindow::TimerId id : pending)
        fired += FireTimer(id) ? 1 : 0;
    return fired;
}

int FakeWindowPort::AdvanceTime(std::chrono::milliseconds by) {
    {
        std::lock_guard lock(mutex_);
        now_ += by;
    }
    int fired = 0;
    // Each pass fires the single pending timer with the earliest due time not after now_, then
    // scans again, so timers started or cancelled by a callback are seen.
    for (;;) {
        TransferWindow::TimerId next = 0;
        {
            std::lock_guard lock(mutex_);
            // Starting the bound at now_ plus 1 ms admits due times equal to now_, and the strict
            // comparison keeps the earliest-started timer among equal due times. Example: with
            // timers due at 50 and 20 ms, advancing 30 ms sets the bound to 31. The 20 ms timer
            // fires; the next scan finds nothing below 31 and returns 1.
            std::chrono::milliseconds earliest = now_ + std::chrono::milliseconds(1);
            for (const TimerRecord& record : timers_) {
                if (!record.info.cancelled && !record.info.fired && record.due < earliest) {
                    earliest = record.due;
                    next = record.info.id;
                }
            }
        }
        // next stays 0 when nothing is due, since no timer has id 0.
        if (next == 0 || !FireTimer(next))
            return fired;
        ++fired;
    }
}
