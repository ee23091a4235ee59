#include "platform/virtualbus/VirtualBusWatch.h"

#include "platform/posix/FileDescriptor.h"
#include "platform/virtualbus/DeviceEventSink.h"
#include "platform/virtualbus/FdWatchThread.h"
#include "platform/virtualbus/VirtualAdapterName.h"
#include "platform/virtualbus/VirtualBusDirectory.h"

#include <sys/inotify.h>
#include <unistd.h>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

namespace {

constexpr std::uint32_t kArrivalMask = IN_CREATE | IN_MOVED_TO;
constexpr std::uint32_t kRemovalMask = IN_DELETE | IN_MOVED_FROM;

class VirtualBusRegistration final : public DeviceEventRegistration {
public:
    VirtualBusRegistration(std::filesystem::path directory, FileDescriptor inotify, WindowThreadPost post, std::function<void(std::uint32_t)> onEvent)
        : directory_(std::move(directory)), inotify_(std::move(inotify)), sink_(std::move(post), std::move(onEvent)) {}

    bool Start() {
        watch_ = FdWatchThread::Start(inotify_.Get(), [this] { Drain(); });
        return watch_ != nullptr;
    }

    ~VirtualBusRegistration() override {
        sink_.Stop();
        watch_.reset();  // joined before the inotify descriptor closes
    }

private:
    // Runs on the watch thread: reads every pending inotify event.
    void Drain() const {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(inotify_.Get(), buffer, sizeof buffer);
            if (length <= 0)
                return;  // EAGAIN: all read
            // A folder that stopped being private speaks for nobody.
            const bool trusted = VirtualBusDirectoryIsPrivate(directory_);
            for (std::size_t offset = 0; offset + sizeof(inotify_event) <= static_cast<std::size_t>(length);) {
                inotify_event header{};
                std::memcpy(&header, buffer + offset, sizeof header);
                const char* name = buffer + offset + sizeof header;
                offset += sizeof header + header.len;
                if (!trusted)
                    continue;
                if ((header.mask & IN_Q_OVERFLOW) != 0) {
                    // Events were lost: let the window both probe and rescan.
                    sink_.Deliver(kDeviceRemoveComplete);
                    sink_.Deliver(kDeviceArrival);
                    continue;
                }
                if (header.len == 0)
                    continue;
                if (const auto event = DeviceEventForDirectoryChange(header.mask, std::string_view(name, ::strnlen(name, header.len))))
                    sink_.Deliver(*event);
            }
        }
    }

    std::filesystem::path directory_;
    FileDescriptor inotify_;
    DeviceEventSink sink_;
    std::unique_ptr<FdWatchThread> watch_;  // last: stops before the rest goes
};

}  // namespace

std::optional<std::uint32_t> DeviceEventForDirectoryChange(std::uint32_t mask, std::string_view name) {
    if ((mask & IN_ISDIR) != 0 || !ParseVirtualAdapterName(name))
        return std::nullopt;
    if ((mask & kArrivalMask) != 0)
        return kDeviceArrival;
    if ((mask & kRemovalMask) != 0)
        return kDeviceRemoveComplete;
    return std::nullopt;
}

std::unique_ptr<DeviceEventRegistration> WatchVirtualBusDirectory(const std::filesystem::path& directory, WindowThreadPost post,
                                                                  std::function<void(std::uint32_t event)> onEvent) {
    FileDescriptor inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify)
        return nullptr;
    if (::inotify_add_watch(inotify.Get(), directory.c_str(), kArrivalMask | kRemovalMask | IN_ONLYDIR | IN_DONT_FOLLOW) < 0)
        return nullptr;
    // Checked once the watch is in place; Drain() checks again for every
    // batch of events, so a folder that loses its privacy later goes quiet.
    if (!VirtualBusDirectoryIsPrivate(directory))
        return nullptr;
    auto registration = std::make_unique<VirtualBusRegistration>(directory, std::move(inotify), std::move(post), std::move(onEvent));
    if (!registration->Start())
        return nullptr;
    return registration;
}
