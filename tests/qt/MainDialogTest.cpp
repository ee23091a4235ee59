// The main dialog as the Qt port builds it from its template, the keys and
// the close box, and how a run of the dialog ends. The window's logic is the
// recording stand-in of DialogHarness.h.

#include "DialogHarness.h"
#include "ui/DialogTemplate.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cmath>

namespace {

// The template as the Windows resource gives it: order, ID, kind, text,
// position and size in dialog units.
struct ControlCase {
    const char* name;
    int id;
    const char* className;
    const char* text;
    DialogRect dialogUnits;
};

constexpr ControlCase kControls[] = {
    {"IDC_STATIC", -1, "QLabel", "", {24, 26, 271, 28}},
    {"IDC_PROGRESS", 1001, "QProgressBar", nullptr, {17, 62, 285, 9}},
    {"IDC_PAGE", 1002, "QComboBox", nullptr, {17, 33, 106, 0}},  // closed: one row high
    {"IDOK", 1, "QPushButton", "Save to PC", {134, 33, 50, 14}},
    {"IDC_LOAD", 1000, "QPushButton", "Load from PC", {194, 33, 50, 14}},
    {"IDC_INITIAL", 1005, "QPushButton", "Initial", {253, 33, 50, 14}},
    {"IDC_STATUS", 1006, "QLabel", "Static", {17, 49, 110, 12}},
};

QString TextOf(QWidget& control) {
    if (auto* label = qobject_cast<QLabel*>(&control))
        return label->text();
    if (auto* button = qobject_cast<QPushButton*>(&control))
        return button->text();
    return {};
}

TEST(MainDialogTest, BuildsTheTemplate) {
    QtWindowPort port;
    RecordingEvents events(port);
    RunDialog(port, events, [](QDialog& dialog) {
        EXPECT_EQ(dialog.font().pointSize(), 9);
        // Positions keep the template's proportions of the 320 × 80 units,
        // whatever the font's pixel sizes: within a unit of the template.
        const double unitX = dialog.width() / 320.0;
        const double unitY = dialog.height() / 80.0;
        for (const ControlCase& c : kControls) {
            SCOPED_TRACE(c.name);
            QWidget* control = ControlNamed(dialog, c.name);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->property("controlId").toInt(), c.id);
            EXPECT_TRUE(control->inherits(c.className));
            if (c.text != nullptr) {
                EXPECT_EQ(TextOf(*control), QString::fromLatin1(c.text));
            }
            EXPECT_NEAR(control->x() / unitX, c.dialogUnits.x, 1.0);
            EXPECT_NEAR(control->y() / unitY, c.dialogUnits.y, 1.0);
            EXPECT_NEAR(control->width() / unitX, c.dialogUnits.width, 1.0);
            if (c.dialogUnits.height > 0) {
                EXPECT_NEAR(control->height() / unitY, c.dialogUnits.height, 1.0);
            }
            EXPECT_TRUE(control->isVisible());
        }

        // Tab order is template order.
        QStringList order;
        for (QWidget* next = dialog.nextInFocusChain(); next != &dialog; next = next->nextInFocusChain()) {
            if (next->parentWidget() == &dialog)
                order << next->objectName();
        }
        QStringList expectedOrder;
        for (const ControlCase& c : kControls)
            expectedOrder << QString::fromLatin1(c.name);
        EXPECT_EQ(order, expectedOrder);

        auto* progress = dialog.findChild<QProgressBar*>(QStringLiteral("IDC_PROGRESS"));
        ASSERT_NE(progress, nullptr);
        EXPECT_FALSE(progress->isTextVisible());
        EXPECT_EQ(progress->minimum(), 0);
        EXPECT_EQ(progress->maximum(), 100);

        auto* page = dialog.findChild<QComboBox*>(QStringLiteral("IDC_PAGE"));
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->isEditable());
        QStringList items;
        for (int i = 0; i < page->count(); ++i)
            items << page->itemText(i);
        EXPECT_EQ(items, QStringList({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));

        auto* save = dialog.findChild<QPushButton*>(QStringLiteral("IDOK"));
        ASSERT_NE(save, nullptr);
        EXPECT_TRUE(save->isDefault());

        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
        EXPECT_EQ(dialog.size(), dialog.minimumSize());
        const Qt::WindowFlags flags = dialog.windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

        // OnInitDialog returned true: the first control that takes the
        // focus has it.
        EXPECT_EQ(dialog.focusWidget(), page);
    });
}

// Keys pressed in order in one run, so that the default button's return
// after another button had the focus is covered too.
struct KeyCase {
    const char* focus;
    Qt::Key key;
    int command;
};

TEST(MainDialogTest, KeysIssueTheirCommands) {
    constexpr KeyCase kKeys[] = {
        {"IDC_PAGE", Qt::Key_Return, IDOK},  // the default button's command
        {"IDC_LOAD", Qt::Key_Return, IDC_LOAD}, {"IDC_INITIAL", Qt::Key_Enter, IDC_INITIAL}, {"IDC_PAGE", Qt::Key_Enter, IDOK},
        {"IDOK", Qt::Key_Return, IDOK},         {"IDC_PAGE", Qt::Key_Escape, IDCANCEL},      {"IDC_LOAD", Qt::Key_Escape, IDCANCEL},
    };
    QtWindowPort port;
    RecordingEvents events(port);
    events.endOnCancelAndClose = false;
    RunDialog(port, events, [&](QDialog& dialog) {
        for (const KeyCase& c : kKeys) {
            SCOPED_TRACE(testing::Message() << c.focus << " key " << c.key);
            QWidget* focus = ControlNamed(dialog, c.focus);
            ASSERT_NE(focus, nullptr);
            focus->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(dialog.focusWidget(), focus);
            events.commands.clear();
            QTest::keyClick(focus, c.key);
            EXPECT_EQ(events.commands, std::vector<int>{c.command});
            // The port never ends the dialog by itself.
            EXPECT_TRUE(dialog.isVisible());
        }
    });
}

TEST(MainDialogTest, CloseRequestsGoToTheLogicWhichEndsTheRun) {
    QtWindowPort port;
    RecordingEvents events(port);
    events.endOnCancelAndClose = false;
    const int result = RunDialog(port, events, [&](QDialog& dialog) {
        EXPECT_FALSE(dialog.close());
        EXPECT_EQ(events.closeRequests, 1);
        EXPECT_TRUE(dialog.isVisible());

        events.endOnCancelAndClose = true;
        dialog.close();
        EXPECT_EQ(events.closeRequests, 2);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(port.Dialog(), nullptr);
}

TEST(MainDialogTest, EndingInsideACommandTakesEffectWhenItReturns) {
    QtWindowPort port;
    RecordingEvents events(port);
    bool handlerFinished = false;
    events.onCommand = [&](int id) {
        if (id != IDC_LOAD)
            return;
        port.EndDialog(7);
        // The handler goes on pumping, as Load does between blocks.
        for (int i = 0; i < 3; ++i)
            port.PumpMessages();
        handlerFinished = true;
    };
    const int result = RunDialog(port, events, [](QDialog& dialog) {
        auto* load = dialog.findChild<QPushButton*>(QStringLiteral("IDC_LOAD"));
        ASSERT_NE(load, nullptr);
        load->click();
    });
    EXPECT_TRUE(handlerFinished);
    EXPECT_EQ(result, 7);
}

TEST(MainDialogTest, EndingDuringInitialisationSkipsTheRun) {
    QtWindowPort port;
    RecordingEvents events(port);
    events.onInit = [&port] { port.EndDialog(3); };
    // Had the dialog run, the script would have ended it with kScriptDone.
    EXPECT_EQ(RunDialog(port, events, [](QDialog&) {}), 3);
    EXPECT_EQ(port.Dialog(), nullptr);
}

}  // namespace
