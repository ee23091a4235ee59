// Calls handed to the window's thread, one-shot timers and the executable's
// path. Delays are short; the waits for them are long, so that a loaded
// machine only makes the tests slower.

#include "platform/qt/QtWindowPort.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

namespace {

constexpr int kPatienceMs = 10000;

TEST(WindowThreadTest, PostedCallsRunOnTheWindowThread) {
    QtWindowPort port;
    std::atomic<int> ran{0};
    std::atomic<bool> onWindowThread{true};
    QThread* const windowThread = QThread::currentThread();
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) {
            port.PostToWindowThread([&] {
                if (QThread::currentThread() != windowThread)
                    onWindowThread = false;
                ++ran;
            });
        }
    });
    poster.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran == 3; }, kPatienceMs));
    EXPECT_TRUE(onWindowThread);
}

TEST(WindowThreadTest, TimersFireOnceUnlessCancelled) {
    QtWindowPort port;
    int fired = 0;
    int cancelledFired = 0;
    const TransferWindow::TimerId kept = port.StartOneShotTimer(std::chrono::milliseconds(20), [&] { ++fired; });
    const TransferWindow::TimerId cancelled = port.StartOneShotTimer(std::chrono::milliseconds(20), [&] { ++cancelledFired; });
    EXPECT_NE(kept, 0);
    EXPECT_NE(cancelled, 0);
    EXPECT_NE(kept, cancelled);
    port.CancelTimer(cancelled);

    // Message pumps such as Load's run due timers too.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            port.PumpMessages();
            return fired > 0;
        },
        kPatienceMs));
    QTest::qWait(100);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(cancelledFired, 0);
    // Cancelling a timer that has fired is harmless.
    port.CancelTimer(kept);
}

TEST(WindowThreadTest, ExecutablePathIsThisProgram) {
    QtWindowPort port;
    const std::optional<std::string> path = port.ExecutablePath();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QString::fromStdString(*path), QCoreApplication::applicationFilePath());
    EXPECT_TRUE(path->ends_with("/qt_window_tests"));
}

}  // namespace
