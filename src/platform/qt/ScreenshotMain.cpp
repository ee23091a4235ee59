// pavlune-screenshot FOLDER: renders the main window, as the program builds
// it, in its two views into FOLDER/connected.png and FOLDER/disconnected.png
// for the README. The adapter is a stand-in that is found, or not, and
// never answers; no transfer is started.

#include "link/AdapterIds.h"
#include "link/HidBus.h"
#include "platform/qt/AppIcon.h"
#include "platform/qt/QtWindowPort.h"
#include "ui/PavluneDlg.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

class SilentDevice final : public HidDevice {
public:
    bool Write(const HidReport& /*report*/) override { return true; }
    ReadStatus Read(HidReport& /*into*/, std::chrono::milliseconds timeout) override {
        std::this_thread::sleep_for(timeout);
        return ReadStatus::TimedOut;
    }
    void Close() override {}
};

class NoEvents final : public DeviceEventRegistration {};

// Lists the adapter when `plugged`, and nothing else.
class StandInBus final : public HidBus {
public:
    explicit StandInBus(bool plugged) : plugged_(plugged) {}

    std::vector<HidInterfaceInfo> Enumerate() override {
        if (!plugged_)
            return {};
        return {HidInterfaceInfo{kAdapterVendorId, kAdapterProductId, "stand-in"}};
    }
    HidDeviceHandle Open(const HidInterfaceInfo& /*interface*/) override { return std::make_shared<SilentDevice>(); }
    std::unique_ptr<DeviceEventRegistration> RegisterForEvents(WindowThreadPost /*post*/, std::function<void(std::uint32_t)> /*onEvent*/) override {
        return std::make_unique<NoEvents>();
    }

private:
    bool plugged_;
};

bool Render(bool plugged, const QString& path) {
    StandInBus bus(plugged);
    QtWindowPort port;
    CPavluneDlg logic(port, bus);
    bool saved = false;
    // Once the window is up, take its picture and close it as the user would.
    QTimer::singleShot(std::chrono::milliseconds(200), [&] {
        if (QDialog* window = port.Dialog()) {
            saved = window->grab().save(path, "PNG");
            window->close();
        }
    });
    port.RunModal(logic);
    if (!saved)
        std::fprintf(stderr, "pavlune-screenshot: could not write %s\n", qPrintable(path));
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pavlune"));
    QApplication::setWindowIcon(PavluneIcon());
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: pavlune-screenshot FOLDER\n");
        return 2;
    }
    const QDir folder(arguments.at(1));
    const bool connected = Render(true, folder.filePath(QStringLiteral("connected.png")));
    const bool disconnected = Render(false, folder.filePath(QStringLiteral("disconnected.png")));
    return connected && disconnected ? 0 : 1;
}
