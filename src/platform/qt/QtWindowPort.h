#pragma once

// The window port on Qt 6 Widgets. RunModal builds the main dialog
// (MainDialog.h) and runs it with QDialog::exec(); the dialog is modal to no
// other window, so boxes raised without an owner stay usable beside it.
// Message boxes and file dialogs owned by the window block only the window.
//
// Everything but PostToWindowThread must be called on the thread that
// created the QApplication.

#include "ui/WindowPort.h"

#include <QPointer>
#include <map>
#include <memory>
#include <vector>

class MainDialog;
class QDialog;
class QObject;
class QWidget;

class QtWindowPort final : public WindowPort {
public:
    QtWindowPort();
    ~QtWindowPort() override;
    QtWindowPort(const QtWindowPort&) = delete;
    QtWindowPort& operator=(const QtWindowPort&) = delete;

    // The main dialog while RunModal runs, else null.
    QDialog* Dialog() const;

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

    // The dialogs' object names are "OpenFileDialog" and "SaveFileDialog".
    std::optional<std::string> OpenFileDialog(std::string_view filter, const std::optional<std::string>& initialFolder) override;
    std::optional<std::string> SaveFileDialog(std::string_view filter, const std::optional<std::string>& initialFolder) override;

    void PumpMessages() override;
    void PostToWindowThread(std::function<void()> call) override;
    TransferWindow::TimerId StartOneShotTimer(std::chrono::milliseconds delay, std::function<void()> call) override;
    void CancelTimer(TransferWindow::TimerId timer) override;

    std::optional<std::string> ExecutablePath() override;

private:
    QWidget* Control(int id) const;
    std::optional<std::string> RunFileDialog(bool save, std::string_view filter, const std::optional<std::string>& initialFolder);

    std::unique_ptr<MainDialog> dialog_;
    bool inExec_ = false;
    std::optional<int> endedBeforeExec_;

    // Lives on the window's thread; posted calls and timer calls run in its
    // context, so none runs after the port is gone.
    std::unique_ptr<QObject> callTarget_;
    std::map<TransferWindow::TimerId, std::function<void()>> pendingTimers_;
    TransferWindow::TimerId nextTimer_ = 1;

    // Boxes without an owner delete themselves when closed; those still open
    // when the port goes are deleted with it.
    std::vector<QPointer<QWidget>> unownedBoxes_;
};
