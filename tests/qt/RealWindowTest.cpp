// The window's real logic on the Qt port, as the program runs it, over the
// tests' fake bus: what the logic sets shows in the widgets, device events
// handed over from another thread switch the view, and Escape ends the run.

#include "DialogHarness.h"
#include "fakes/FakeHidBus.h"
#include "ui/PavluneDlg.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <thread>

namespace {

constexpr int kPatienceMs = 10000;

TEST(RealWindowTest, StartsDisconnectedFollowsThePlugAndEndsOnEscape) {
    QtWindowPort port;
    FakeHidBus bus;
    CPavluneDlg logic(port, bus);
    const int result = RunDialog(port, logic, [&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kestrin for Dulan Fight Stick VMU Tool"));
        const QList<QSize> iconSizes = dialog.windowIcon().availableSizes();
        for (const QSize size : {QSize(256, 256), QSize(128, 128), QSize(48, 48), QSize(40, 40)})
            EXPECT_TRUE(iconSizes.contains(size)) << size.width();

        auto* instruction = dialog.findChild<QLabel*>(QStringLiteral("IDC_STATIC"));
        auto* status = dialog.findChild<QLabel*>(QStringLiteral("IDC_STATUS"));
        auto* page = dialog.findChild<QComboBox*>(QStringLiteral("IDC_PAGE"));
        auto* progress = dialog.findChild<QProgressBar*>(QStringLiteral("IDC_PROGRESS"));
        ASSERT_TRUE(instruction && status && page && progress);
        EXPECT_EQ(instruction->text(),
                  QStringLiteral("Please hold down \"VMU\" button and then plug USB cable to PC.\nThen you can switch the function setting device."));
        EXPECT_EQ(instruction->font().family(), QStringLiteral("Arial"));
        EXPECT_EQ(instruction->font().pointSize(), 13);
        EXPECT_EQ(status->font().family(), QStringLiteral("Arial"));
        // Every line of the instruction shows, in the large font too.
        EXPECT_GE(instruction->height(), instruction->heightForWidth(instruction->width()));
        EXPECT_LE(instruction->geometry().bottom(), dialog.height());
        EXPECT_TRUE(instruction->isVisible());
        EXPECT_FALSE(status->isVisible());
        EXPECT_FALSE(page->isVisible());
        EXPECT_FALSE(progress->isVisible());
        EXPECT_EQ(page->currentIndex(), 0);

        // Plugged from another thread, as the real buses report it.
        std::thread([&bus] { bus.Plug({.path = "stick"}); }).join();
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->isVisible(); }, kPatienceMs));
        EXPECT_FALSE(instruction->isVisible());
        for (const char* name : {"IDOK", "IDC_LOAD", "IDC_INITIAL"}) {
            QWidget* button = ControlNamed(dialog, name);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisible() && button->isEnabled()) << name;
        }

        std::thread([&bus] { bus.Unplug("stick"); }).join();
        EXPECT_TRUE(QTest::qWaitFor([&] { return instruction->isVisible(); }, kPatienceMs));
        EXPECT_FALSE(page->isVisible());

        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(bus.RegistrationHeld());
}

}  // namespace
