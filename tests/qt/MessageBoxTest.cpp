// Message boxes: an owned box blocks the main window until it is closed; a
// box without an owner returns at once, and both windows stay usable.

#include "DialogHarness.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <ostream>

namespace {

// Finds the open unowned box among the top-level windows by its object name "UnownedMessageBox";
// returns null when none has that name, and the first one when several do.
QMessageBox* FindUnownedBox() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QStringLiteral("UnownedMessageBox"))
            return qobject_cast<QMessageBox*>(window);
    }
    return nullptr;
}

// Pairs the port's MessageIcon with the icon the Qt box must show for it.
struct IconCase {
    const char* name;
    MessageIcon icon;
    QMessageBox::Icon expected;
};

void PrintTo(const IconCase& c, std::ostream* out) {
    *out << c.name;
}

class MessageBoxIcons : public testing::TestWithParam<IconCase> {};

// MessageBoxOwned does not return while its box is open, so every check on the box runs inside the
// watcher's callback, and the Ok click at its end lets the call return.
TEST_P(MessageBoxIcons, OwnedBoxBlocksTheWindowUntilClosed) {
    const IconCase& c = GetParam();
    QtWindowPort port;
    RecordingEvents events(port);
    RunDialog(port, events, [&](QDialog& dialog) {
        QWidget* load = ControlNamed(dialog, "IDC_LOAD");
        ASSERT_NE(load, nullptr);
        ModalWatcher watcher(&dialog, [&](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->parentWidget(), &dialog);
            EXPECT_EQ(box->text(), QStringLiteral("Write Error"));
            EXPECT_EQ(box->windowTitle(), QStringLiteral("pavlune"));
            EXPECT_EQ(box->icon(), c.expected);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
            // The main window takes no input while its box is open.
            ClickThroughWindow(*load);
            EXPECT_TRUE(events.commands.empty());
            box->button(QMessageBox::Ok)->click();
        });
        port.MessageBoxOwned("Write Error", "pavlune", c.icon);
        // Without this a box that never appeared would pass, since none of the callback's checks
        // would have run.
        EXPECT_TRUE(watcher.Ran());
        // Closed, it gives the window back.
        ClickThroughWindow(*load);
        // The same click now reaches the dialog and records exactly one IDC_LOAD command.
        EXPECT_EQ(events.commands, std::vector<int>{IDC_LOAD});
    });
}

// The call returns with its box still open, so the box is looked up and checked afterwards, from
// outside.
TEST_P(MessageBoxIcons, UnownedBoxReturnsAtOnceAndLeavesBothWindowsUsable) {
    const IconCase& c = GetParam();
    QtWindowPort port;
    RecordingEvents events(port);
    RunDialog(port, events, [&](QDialog& dialog) {
        port.MessageBoxUnowned("Check Sum Error", "Error", c.icon);

        QMessageBox* shown = FindUnownedBox();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->parentWidget(), nullptr);
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->text(), QStringLiteral("Check Sum Error"));
        EXPECT_EQ(shown->windowTitle(), QStringLiteral("Error"));
        EXPECT_EQ(shown->icon(), c.expected);
        EXPECT_EQ(shown->windowModality(), Qt::NonModal);
        // The box must be on screen before its Ok button can be clicked through the window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
        // The guard turns null once the box is destroyed, so its deletion can be awaited without
        // keeping a dangling pointer.
        const QPointer<QMessageBox> box(shown);

        QWidget* load = ControlNamed(dialog, "IDC_LOAD");
        ASSERT_NE(load, nullptr);
        ClickThroughWindow(*load);
        // The dialog takes input while the unowned box is still open.
        EXPECT_EQ(events.commands, std::vector<int>{IDC_LOAD});

        QAbstractButton* ok = shown->button(QMessageBox::Ok);
        ASSERT_NE(ok, nullptr);
        ClickThroughWindow(*ok);
        // Closing the box must also destroy it; the wait gives that up to five seconds.
        EXPECT_TRUE(QTest::qWaitFor([&box] { return box.isNull(); }, 5000)) << "the closed box deletes itself";
    });
}

INSTANTIATE_TEST_SUITE_P(Icons, MessageBoxIcons,
                         testing::Values(IconCase{"None", MessageIcon::None, QMessageBox::NoIcon},
                                         IconCase{"Error", MessageIcon::Error, QMessageBox::Critical}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A box still open when the port is destroyed goes with it; the guard, declared outside the port's
// scope, sees it become null.
TEST(MessageBoxTest, UnownedBoxesStillOpenGoWithThePort) {
    QPointer<QMessageBox> box;
    {
        QtWindowPort port;
        port.MessageBoxUnowned("Finish", "Kestrin for Dulan Fight Stick VMU Tool", MessageIcon::None);
        box = FindUnownedBox();
        ASSERT_FALSE(box.isNull());
    }
    EXPECT_TRUE(box.isNull());
}

}  // namespace
