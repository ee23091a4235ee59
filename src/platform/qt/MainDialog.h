#pragma once

// The main dialog as a Qt widget, built in code from the template in
// MainDialogTemplate.h with the 9-point default UI font. Its controls carry
// their template names as object names ("IDC_PAGE", "IDOK", ...).
//
// Commands and close requests go to the handlers given by SetHandlers, and
// never close the dialog by themselves: Escape delivers IDCANCEL, the close
// box (or Alt+F4) delivers a close request, and only done() ends a run of
// exec().

#include <QDialog>
#include <functional>
#include <map>

class QCloseEvent;

class MainDialog final : public QDialog {
    Q_OBJECT

public:
    explicit MainDialog(QWidget* parent = nullptr);

    void SetHandlers(std::function<void(int id)> onCommand, std::function<void()> onClose);

    // The control with this template ID, or null.
    QWidget* Control(int id) const;

    // Gives the focus to the first control, in tab order, that takes it and
    // is neither hidden nor disabled. Works before the dialog is shown.
    void FocusFirstControl();

public slots:
    // Escape, through QDialog's key handling.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Command(int id);

    std::map<int, QWidget*> controls_;  // children of the dialog, which owns them
    std::function<void(int)> onCommand_;
    std::function<void()> onClose_;
};
