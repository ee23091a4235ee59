#include "platform/linux/UdevHidrawWatch.h"

#include "platform/linux/UdevAction.h"
#include "platform/virtualbus/DeviceEventSink.h"
#include "platform/virtualbus/FdWatchThread.h"

#include <libudev.h>
#include <unistd.h>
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

class UdevRegistration final : public DeviceEventRegistration {
public:
    UdevRegistration(UdevContext context, UdevMonitor monitor, WindowThreadPost post, std::function<void(std::uint32_t)> onEvent)
        : context_(std::move(context)), monitor_(std::move(monitor)), sink_(std::move(post), std::move(onEvent)) {}

    bool Start() {
        watch_ = FdWatchThread::Start(udev_monitor_get_fd(monitor_.get()), [this] { Drain(); });
        return watch_ != nullptr;
    }

    ~UdevRegistration() override {
        sink_.Stop();
        watch_.reset();  // joined before the monitor goes
    }

private:
    // Runs on the watch thread, the only user of the monitor once started.
    void Drain() const {
        // The monitor's socket is non-blocking: null means all is read.
        while (UdevDevice device{udev_monitor_receive_device(monitor_.get())}) {
            const char* action = udev_device_get_action(device.get());
            if (action == nullptr)
                continue;
            if (const auto event = DeviceEventForUdevAction(action))
                sink_.Deliver(*event);
        }
    }

    UdevContext context_;
    UdevMonitor monitor_;
    DeviceEventSink sink_;
    std::unique_ptr<FdWatchThread> watch_;  // last: stops before the rest goes
};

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
    auto registration = std::make_unique<UdevRegistration>(std::move(context), std::move(monitor), std::move(post), std::move(onEvent));
    if (!registration->Start())
        return nullptr;
    return registration;
}
