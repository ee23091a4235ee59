#include "platform/linux/UdevHidrawWatch.h"

#include "platform/linux/UdevAction.h"
#include "platform/posix/FdEventRegistration.h"

#include <libudev.h>
#include <unistd.h>
#include <memory>
#include <utility>

namespace {

struct UdevDeleter {
    void operator()(udev* context) const { udev_unref(context); }
    void operator()(udev_monitor* monitor) const { udev_monitor_unref(monitor); }
    void operator()(udev_device* device) const { udev_device_unref(device); }
};
using UdevContext = std::unique_ptr<udev, UdevDeleter>;
using UdevMonitor = std::unique_ptr<udev_monitor, UdevDeleter>;
using UdevDevice = std::unique_ptr<udev_device, UdevDeleter>;

// The daemon re-broadcasts events on the "udev" group once it has processed
// them (the device node exists by then); without a daemon nobody does, and
// only the kernel's raw "kernel" group carries anything.
const char* MonitorGroup() {
    return ::access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
}

// What the watch thread reads from: the monitor and the context it needs.
struct UdevSource {
    UdevContext context;
    UdevMonitor monitor;
};

// Runs on the watch thread, the only user of the monitor once started.
void DrainUdevEvents(const UdevSource& source, const DeviceEventSink& sink) {
    // The monitor's socket is non-blocking: null means all is read.
    while (UdevDevice device{udev_monitor_receive_device(source.monitor.get())}) {
        const char* action = udev_device_get_action(device.get());
        if (action == nullptr)
            continue;
        if (const auto event = DeviceEventForUdevAction(action))
            sink.Deliver(*event);
    }
}

}  // namespace

std::unique_ptr<DeviceEventRegistration> WatchHidrawDevices(WindowThreadPost post, std::function<void(std::uint32_t event)> onEvent) {
    UdevContext context(udev_new());
    if (!context)
        return nullptr;
    UdevMonitor monitor(udev_monitor_new_from_netlink(context.get(), MonitorGroup()));
    if (!monitor)
        return nullptr;
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "hidraw", nullptr) < 0 || udev_monitor_enable_receiving(monitor.get()) < 0)
        return nullptr;
    const int fd = udev_monitor_get_fd(monitor.get());
    // The drain function owns the monitor, so it goes only once the watch
    // thread has stopped.
    auto source = std::make_shared<const UdevSource>(UdevSource{std::move(context), std::move(monitor)});
    return FdEventRegistration::Start(
        fd, [source](const DeviceEventSink& sink) { DrainUdevEvents(*source, sink); }, std::move(post), std::move(onEvent));
}
