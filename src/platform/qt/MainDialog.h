#pragma once

// The main dialog as a Qt widget, built in code from the template in
// ui/DialogTemplate.h with the 9-point default UI font. Its controls carry
// their template names as object names ("IDC_PAGE", "IDOK", ...).
//
// Commands and close requests go to the handlers given by SetHandlers, and
// never close the dialog by themselves: Escape delivers IDCANCEL, the close
// box (or Alt+F4) delivers a close request, and only done() ends a run of
// exec().

#include <QDialog>
#include <QRect>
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

    // A static text keeps its template position and width but grows
    // downwards, as far as the dialog reaches, until every line of its text
    // shows; it never gets shorter than its template. The template's heights
    // were made for another font than the one the texts get. Call after the
    // text or the font of control `id` changed; other controls are left
    // alone.
    void FitTextHeight(int id);

public slots:
    // Escape, through QDialog's key handling.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Command(int id);

    std::map<int, QWidget*> controls_;       // children of the dialog, which owns them
    std::map<int, QRect> templateGeometry_;  // in pixels
    std::function<void(int)> onCommand_;
    std::function<void()> onClose_;
};
