// The main window's views and the calls through which the operations change
// it, each mapped onto the window port.

#include "ui/ExecutablePath.h"
#include "ui/PavluneDlg.h"
#include "ui/WindowTexts.h"

#include <utility>

void CPavluneDlg::ShowConnected() {
    port_.ShowControl(IDC_STATIC, false);
    port_.ShowControl(IDC_PROGRESS, false);
    port_.ShowControl(IDOK, true);
    port_.ShowControl(IDC_LOAD, true);
    port_.ShowControl(IDC_PAGE, true);
    port_.ShowControl(IDC_INITIAL, true);
}

void CPavluneDlg::ShowDisconnected() {
    port_.ShowControl(IDC_STATIC, true);
    port_.ShowControl(IDC_PROGRESS, false);
    port_.ShowControl(IDOK, false);
    port_.ShowControl(IDC_LOAD, false);
    port_.ShowControl(IDC_PAGE, false);
    port_.ShowControl(IDC_INITIAL, false);
}

void CPavluneDlg::EnableControls(bool enabled) {
    port_.EnableControl(IDOK, enabled);
    port_.EnableControl(IDC_LOAD, enabled);
    port_.EnableControl(IDC_INITIAL, enabled);
    port_.EnableControl(IDC_PAGE, enabled);
}

void CPavluneDlg::LockControls() {
    EnableControls(false);
}

void CPavluneDlg::UnlockControls() {
    EnableControls(true);
}

void CPavluneDlg::SetProgress(int position) {
    port_.SetProgressPosition(position);
}

void CPavluneDlg::ShowProgress(bool shown) {
    port_.ShowControl(IDC_PROGRESS, shown);
}

void CPavluneDlg::ShowStatus(bool shown) {
    port_.ShowControl(IDC_STATUS, shown);
}

void CPavluneDlg::SetStatusText(std::string_view text) {
    port_.SetControlText(IDC_STATUS, text);
}

int CPavluneDlg::SelectedPage() {
    return port_.ComboSelection();
}

void CPavluneDlg::PumpMessages() {
    port_.PumpMessages();
}

std::string CPavluneDlg::ApplicationName() {
    return ApplicationNameFromPath(port_.ExecutablePath());
}

std::optional<std::string> CPavluneDlg::ExecutableFolder() {
    return FolderOfPath(port_.ExecutablePath());
}

std::optional<std::string> CPavluneDlg::AskOpenFile(std::string_view filter, const std::optional<std::string>& initialFolder) {
    return port_.OpenFileDialog(filter, initialFolder);
}

std::optional<std::string> CPavluneDlg::AskSaveFile(std::string_view filter, const std::optional<std::string>& initialFolder) {
    return port_.SaveFileDialog(filter, initialFolder);
}

void CPavluneDlg::ShowOwnedMessage(std::string_view text) {
    port_.MessageBoxOwned(text, ApplicationName(), MessageIcon::None);
}

void CPavluneDlg::ShowUnownedMessage(std::string_view text, std::optional<std::string_view> caption, MessageIcon icon) {
    port_.MessageBoxUnowned(text, caption.value_or(kDefaultBoxCaption), icon);
}

std::string CPavluneDlg::WindowTitle() {
    return std::string(kWindowTitle);
}

void CPavluneDlg::PostToWindowThread(std::function<void()> call) {
    port_.PostToWindowThread(std::move(call));
}

TransferWindow::TimerId CPavluneDlg::StartOneShotTimer(std::chrono::milliseconds delay, std::function<void()> call) {
    return port_.StartOneShotTimer(delay, std::move(call));
}

void CPavluneDlg::CancelTimer(TimerId timer) {
    port_.CancelTimer(timer);
}
