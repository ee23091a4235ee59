/*
 * Builds the main dialog from the template table. It sets the font, derives base units from that
 * font, makes each control according to its kind, places it at its template rectangle in pixels
 * and records it by id. Button clicks, Esc and the title-bar close all go to the handlers given to
 * SetHandlers, and the dialog never closes itself. FitTextHeight later resizes a label from its
 * recorded template geometry.
 */
#include "platform/qt/MainDialog.h"

#include "platform/qt/DialogUnits.h"
#include "platform/qt/QtText.h"
#include "ui/DialogTemplate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <utility>

namespace {

// The dialog's font: the desktop's default UI font at 9 points, the size the
// template was laid out for.
QFont DialogFont() {
    QFont font = QApplication::font();
    font.setPointSize(9);
    return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    // The 52 letters that BaseUnitsFromLetters expects; height() is the font's ascent plus
    // descent.
    return BaseUnitsFromLetters(metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")), metrics.height());
}

QLabel* MakeLabel(QWidget* parent, const ControlTemplate& control) {
    auto* label = new QLabel(ToQString(control.text), parent);
    // Plain text, so that template text is never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    const Qt::Alignment horizontal = control.kind == ControlKind::CentredText ? Qt::AlignHCenter : Qt::AlignLeft;
    label->setAlignment(horizontal | Qt::AlignTop);
    return label;
}

QProgressBar* MakeProgressBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

QComboBox* MakeDropDownList(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(false);
    for (std::string_view item : kPageItems)
        combo->addItem(ToQString(item));
    // The dropped list is tall enough for every item.
    combo->setMaxVisibleItems(static_cast<int>(kPageItems.size()));
    // No page is chosen at first, so the box shows empty.
    combo->setCurrentIndex(-1);
    return combo;
}

QPushButton* MakeButton(QWidget* parent, const ControlTemplate& control) {
    auto* button = new QPushButton(ToQString(control.text), parent);
    // Enter presses the focused button, or the default button when no other
    // button has the focus.
    button->setAutoDefault(true);
    button->setDefault(control.kind == ControlKind::DefaultButton);
    return button;
}

}  // namespace

MainDialog::MainDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("IDD_MAIN_DIALOG"));
    // A title bar with a close button; no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Pavlune"));
    setFont(DialogFont());
    // Measured from the font just set, so setFont must come first.
    const DialogBaseUnits base = BaseUnitsOf(font());

    // Created in template order, which makes it the tab order too.
    for (const ControlTemplate& control : kMainDialogControls) {
        QWidget* widget = nullptr;
        // Each coordinate is rounded on its own, so neighbouring controls may land a pixel apart.
        DialogRect rect = ToPixels(control.rect, base);
        switch (control.kind) {
            case ControlKind::CentredText:
            case ControlKind::LeftText:
                widget = MakeLabel(this, control);
                break;
            case ControlKind::ProgressBar:
                widget = MakeProgressBar(this);
                break;
            case ControlKind::DropDownList:
                widget = MakeDropDownList(this);
                // The template's height is the dropped list's; closed, the
                // box is one row high.
                rect.height = widget->sizeHint().height();
                break;
            case ControlKind::DefaultButton:
            case ControlKind::PushButton: {
                QPushButton* button = MakeButton(this, control);
                // The id is captured by value. Until SetHandlers runs, a click reaches Command and
                // goes no further.
                connect(button, &QPushButton::clicked, this, [this, id = control.id] { Command(id); });
                widget = button;
                break;
            }
        }
        widget->setObjectName(ToQString(control.name));
        // Each widget carries its template name and id.
        widget->setProperty("controlId", control.id);
        widget->setGeometry(rect.x, rect.y, rect.width, rect.height);
        controls_.emplace(control.id, widget);
        // The placed geometry is kept apart from the widget, so FitTextHeight measures from the
        // template even after earlier resizes.
        templateGeometry_.emplace(control.id, widget->geometry());
    }

    // The dialog's size comes from the template's own width and height, in the same units as the
    // controls.
    setFixedSize(HorizontalPixels(kMainDialogWidth, base), VerticalPixels(kMainDialogHeight, base));
}

void MainDialog::SetHandlers(std::function<void(int id)> onCommand, std::function<void()> onClose) {
    onCommand_ = std::move(onCommand);
    onClose_ = std::move(onClose);
}

QWidget* MainDialog::Control(int id) const {
    const auto found = controls_.find(id);
    // Null for an id that is not in the template.
    return found == controls_.end() ? nullptr : found->second;
}

void MainDialog::FocusFirstControl() {
    for (const ControlTemplate& control : kMainDialogControls) {
        // Not null, since the constructor added every control in the table.
        QWidget* widget = Control(control.id);
        // QLabel takes no focus by default, so texts are skipped. If no control qualifies, the
        // focus stays where it is.
        if ((widget->focusPolicy() & Qt::TabFocus) != 0 && !widget->isHidden() && widget->isEnabled()) {
            widget->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void MainDialog::FitTextHeight(int id) {
    auto* label = qobject_cast<QLabel*>(Control(id));
    if (label == nullptr)
        return;
    // Reached only for ids whose widget is a label, so at() finds the geometry recorded in the
    // constructor.
    const QRect& base = templateGeometry_.at(id);
    const int needed = label->heightForWidth(base.width());
    const int room = std::max(base.height(), height() - base.y());
    // The width stays the template's. The height is what the wrapped text needs, at least the
    // template height and at most the room down to the dialog's bottom. For example, with a label
    // 40 high at y 200 in a 300-high dialog, text needing 150 gets 100.
    label->resize(base.width(), std::clamp(needed, base.height(), room));
}

void MainDialog::reject() {
    // Esc goes through the command path as IDCANCEL instead of closing the dialog.
    Command(IDCANCEL);
}

void MainDialog::closeEvent(QCloseEvent* event) {
    // The window's logic decides whether and when the dialog ends.
    event->ignore();
    // With no handler set, the close request simply has no effect.
    if (onClose_)
        onClose_();
}

void MainDialog::Command(int id) {
    // Ids are passed on unfiltered; with no handler set, commands are dropped.
    if (onCommand_)
        onCommand_(id);
}
