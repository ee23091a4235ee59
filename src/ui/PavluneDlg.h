#pragma once

// The main window's logic: its initialisation, its two views, the hot-plug
// handling, the routing of the three commands to the operations, and the
// close handling. It draws nothing itself. It changes the window only
// through the WindowPort, and the operations reach the window only through
// this class's TransferWindow side.
//
// Everything here runs on the window's thread. The object owns the shared
// TransferState and the device-event registration. Its destructor stops
// whatever still runs, as closing would, before the state goes away.

#include "link/HidBus.h"
#include "transfer/Operations.h"
#include "transfer/TransferState.h"
#include "transfer/TransferTiming.h"
#include "transfer/TransferWindow.h"
#include "ui/WindowOperations.h"
#include "ui/WindowPort.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CPavluneDlg final : public WindowEvents, public TransferWindow {
public:
    // `files` is where Load reads and Save writes image files; the program
    // passes its real file port.
    CPavluneDlg(WindowPort& port, HidBus& bus, TransferTiming timing = TransferTiming::Real(), WindowOperations operations = {},
                ImageFiles& files = UnwiredImageFiles());
    ~CPavluneDlg() override;
    CPavluneDlg(const CPavluneDlg&) = delete;
    CPavluneDlg& operator=(const CPavluneDlg&) = delete;

    // Sets the icon, title, texts and fonts, looks for the adapter, shows
    // the matching view and registers for device events, last. Returns true.
    bool OnInitDialog() override;
    // IDOK runs Save, IDC_LOAD Load and IDC_INITIAL Initial; IDCANCEL (the
    // Escape key) closes the window as OnClose does, except while a command
    // handler runs (Load's and Initial's pumps do not go through the
    // dialog's keyboard handling). Commands that arrive after the window was
    // closed are ignored.
    void OnCommand(int id) override;
    // Ends the device-event registration and stops a running Save, then
    // ends the dialog. When the close arrives through the message pump of a
    // running command, the dialog ends only once that command has returned,
    // so that the operation runs on to its end and shows its box.
    void OnClose() override;

    // The hot-plug handler. An arrival scans for the adapter unless one is
    // held and shows the connected view when it is found; a completed
    // removal probes, and when the adapter is gone clears it and shows the
    // disconnected view. Other events are ignored. `data` is not examined.
    // Returns true for every event.
    bool OnDeviceChange(std::uint32_t event, std::uintptr_t data);

    // The two views. Neither changes which controls are enabled, and
    // neither touches the status text.
    void ShowConnected();
    void ShowDisconnected();

    // The executable's file name without its extension: the caption of the
    // window's own boxes.
    std::string ApplicationName();

    TransferState& State() { return state_; }

    // TransferWindow, each call mapped onto the port.
    void LockControls() override;
    void UnlockControls() override;
    void SetProgress(int position) override;
    void ShowProgress(bool shown) override;
    void ShowStatus(bool shown) override;
    void SetStatusText(std::string_view text) override;
    int SelectedPage() override;
    void PumpMessages() override;
    std::optional<std::string> ExecutableFolder() override;
    std::optional<std::string> AskOpenFile(std::string_view filter, const std::optional<std::string>& initialFolder) override;
    std::optional<std::string> AskSaveFile(std::string_view filter, const std::optional<std::string>& initialFolder) override;
    void ShowOwnedMessage(std::string_view text) override;
    void ShowUnownedMessage(std::string_view text, std::optional<std::string_view> caption, MessageIcon icon) override;
    std::string WindowTitle() override;
    void PostToWindowThread(std::function<void()> call) override;
    TimerId StartOneShotTimer(std::chrono::milliseconds delay, std::function<void()> call) override;
    void CancelTimer(TimerId timer) override;

private:
    void RunCommand(const WindowOperations::Operation& operation);
    // The close steps: end the registration, stop a running Save. They may
    // run more than once.
    void StopWhatRuns();
    void RegisterForDeviceEvents();
    void EnableControls(bool enabled);

    WindowPort& port_;
    HidBus& bus_;
    WindowOperations operations_;
    TransferState state_;
    // One context for the window's whole life, so that a Save worker may
    // keep using it after its command handler has returned.
    TransferContext context_;

    std::unique_ptr<DeviceEventRegistration> registration_;  // null when the bus cannot follow events

    int commandDepth_ = 0;  // command handlers running, nested through their message pumps
    bool closed_ = false;
    bool endPending_ = false;
};
