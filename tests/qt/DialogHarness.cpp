/*
 * Drives the Qt port's dialog under test. RecordingEvents logs commands and close requests and can
 * end the dialog on a cancel. RunDialog arms a watchdog, queues the script to run once the modal
 * loop is running, and then enters RunModal. ModalWatcher polls for a new modal window and hands
 * it to an action from inside that window's own loop, while ControlNamed and ClickThroughWindow
 * find and click controls.
 */
#include "DialogHarness.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWindow>
#include <utility>

bool RecordingEvents::OnInitDialog() {
    if (onInit)
        onInit();
    return focusFirstControl;
}

void RecordingEvents::OnCommand(int id) {
    commands.push_back(id);
    if (onCommand)
        onCommand(id);
    // Only IDCANCEL can end the dialog here; any other command is just recorded and passed to
    // onCommand.
    if (id == IDCANCEL && endOnCancelAndClose)
        port_.EndDialog(IDCANCEL);
}

void RecordingEvents::OnClose() {
    ++closeRequests;
    if (endOnCancelAndClose)
        port_.EndDialog(IDCANCEL);
}

int RunDialog(QtWindowPort& port, WindowEvents& events, const std::function<void(QDialog& dialog)>& script, std::chrono::seconds timeout) {
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Can fire only while RunModal runs, since the timer is destroyed when this function returns.
    QObject::connect(&watchdog, &QTimer::timeout, [&port] {
        ADD_FAILURE() << "the script hung; closing every modal window";
        // Closes stacked modal windows from the top until the dialog itself is the active modal
        // widget, then ends it with -1, so RunModal returns instead of hanging the test.
        while (QWidget* modal = QApplication::activeModalWidget()) {
            if (modal == port.Dialog())
                break;
            modal->close();
        }
        port.EndDialog(-1);
    });
    watchdog.start(timeout);

    // A zero delay runs this only once RunModal's loop handles events, when the dialog exists;
    // with the watchdog as context, it is dropped should the timer go first.
    QTimer::singleShot(0, &watchdog, [&port, &script] {
        QDialog* dialog = port.Dialog();
        if (dialog == nullptr) {
            ADD_FAILURE() << "no dialog while RunModal runs";
            return;
        }
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        script(*dialog);
        // A dialog the script already ended or hid is not ended a second time.
        if (port.Dialog() != nullptr && port.Dialog()->isVisible())
            port.EndDialog(kScriptDone);
    });
    return port.RunModal(events);
}

ModalWatcher::ModalWatcher(QWidget* except, std::function<void(QWidget& modal)> action) {
    poll_.setInterval(std::chrono::milliseconds(10));
    // A blocking call in the script enters the other window's own loop, and the 10 ms timer keeps
    // firing inside it, which is how the action runs there.
    QObject::connect(&poll_, &QTimer::timeout, [this, except, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        // ran_ keeps the action to a single call, even from a tick already under way when the
        // timer stopped.
        if (modal == nullptr || modal == except || ran_)
            return;
        ran_ = true;
        poll_.stop();
        action(*modal);
    });
    poll_.start();
}

QWidget* ControlNamed(QDialog& dialog, const char* name) {
    // Only the dialog's direct children are searched, not widgets nested inside them.
    auto* control = dialog.findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    EXPECT_NE(control, nullptr) << name;
    return control;
}

void ClickThroughWindow(QWidget& widget) {
    QWidget* window = widget.window();
    // The centre is mapped into the top-level window's coordinates and sent to its native window,
    // so the platform's modal blocking applies to the click.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, widget.mapTo(window, widget.rect().center()));
}
