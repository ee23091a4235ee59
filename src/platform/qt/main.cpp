// The pavlune program: the main window on Qt 6 Widgets over the Linux HID
// bus. It reads no command line of its own (Qt's options aside) and keeps
// no settings.

#include "platform/linux/LinuxHidBus.h"
#include "platform/posix/PosixImageFiles.h"
#include "platform/posix/PreciseTiming.h"
#include "platform/qt/AppIcon.h"
#include "platform/qt/QtWindowPort.h"
#include "ui/PavluneApp.h"

#include <QApplication>
#include <QFileInfo>
#include <memory>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The program carries no title of its own: its name is the executable's
    // file name without its extension, so renaming the file renames it.
    QApplication::setApplicationName(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    QApplication::setDesktopFileName(QStringLiteral("pavlune"));
    QApplication::setWindowIcon(PavluneIcon());

    QtWindowPort port;
    const std::unique_ptr<HidBus> bus = MakeLinuxHidBus();
    PosixImageFiles files;
    CPavluneApp app(port, *bus, PreciseTransferTiming(), files);
    app.InitInstance();
    return 0;
}
