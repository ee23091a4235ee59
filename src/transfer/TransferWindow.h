#pragma once

// What Load, Save and Initial ask of the main window. The window's logic
// implements it on top of the window port. Every call but
// PostToWindowThread is made on the window's thread.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

enum class MessageIcon { None, Error };

class TransferWindow {
public:
    virtual ~TransferWindow() = default;

    // Disable or enable, in this order, the Save, Load and Initial buttons
    // and the page combo box.
    virtual void LockControls() = 0;
    virtual void UnlockControls() = 0;
    virtual void SetProgress(int position) = 0;  // 0 to 100
    virtual void ShowProgress(bool shown) = 0;
    virtual void ShowStatus(bool shown) = 0;
    virtual void SetStatusText(std::string_view text) = 0;
    virtual int SelectedPage() = 0;  // the page combo box's selected index

    // Dispatches every pending window message, then returns.
    virtual void PumpMessages() = 0;

    // The folder of the program's executable, when it can be found.
    virtual std::optional<std::string> ExecutableFolder() = 0;
    // File dialogs owned by the window; empty when cancelled.
    virtual std::optional<std::string> AskOpenFile(std::string_view filter, const std::optional<std::string>& initialFolder) = 0;
    virtual std::optional<std::string> AskSaveFile(std::string_view filter, const std::optional<std::string>& initialFolder) = 0;

    // A box owned by the window (modal to it), OK only, no icon, captioned
    // with the application's name. Returns when it is closed.
    virtual void ShowOwnedMessage(std::string_view text) = 0;
    // A box with no owner: returns at once and leaves the window usable.
    // With no caption it carries the platform's default, "Error".
    virtual void ShowUnownedMessage(std::string_view text, std::optional<std::string_view> caption, MessageIcon icon) = 0;
    // The window's title, "Kestrin for Dulan Fight Stick VMU Tool".
    virtual std::string WindowTitle() = 0;

    // Runs `call` on the window's thread soon. Safe from any thread.
    virtual void PostToWindowThread(std::function<void()> call) = 0;

    using TimerId = int;  // 0 = none
    // Runs `call` once on the window's thread after `delay`, unless cancelled.
    virtual TimerId StartOneShotTimer(std::chrono::milliseconds delay, std::function<void()> call) = 0;
    virtual void CancelTimer(TimerId timer) = 0;
};
