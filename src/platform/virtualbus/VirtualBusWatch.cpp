#include "platform/virtualbus/VirtualBusWatch.h"

#include "platform/posix/FdEventRegistration.h"
#include "platform/posix/FileDescriptor.h"
#include "platform/virtualbus/VirtualAdapterName.h"
#include "platform/virtualbus/VirtualBusDirectory.h"

#include <sys/inotify.h>
#include <unistd.h>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

namespace {

constexpr std::uint32_t kArrivalMask = IN_CREATE | IN_MOVED_TO;
constexpr std::uint32_t kRemovalMask = IN_DELETE | IN_MOVED_FROM;

// Runs on the watch thread: reads every pending inotify event.
void DrainDirectoryEvents(const FileDescriptor& inotify, const std::filesystem::path& directory, const DeviceEventSink& sink) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(inotify.Get(), buffer, sizeof buffer);
        if (length <= 0)
            return;  // EAGAIN: all read
        // A folder that stopped being private speaks for nobody.
        const bool trusted = VirtualBusDirectoryIsPrivate(directory);
        for (std::size_t offset = 0; offset + sizeof(inotify_event) <= static_cast<std::size_t>(length);) {
            inotify_event header{};
            std::memcpy(&header, buffer + offset, sizeof header);
            const char* name = buffer + offset + sizeof header;
            offset += sizeof header + header.len;
            if (!trusted)
                continue;
            if ((header.mask & IN_Q_OVERFLOW) != 0) {
                // Events were lost: let the window both probe and rescan.
                sink.Deliver(kDeviceRemoveComplete);
                sink.Deliver(kDeviceArrival);
                continue;
            }
            if (header.len == 0)
                continue;
            if (const auto event = DeviceEventForDirectoryChange(header.mask, std::string_view(name, ::strnlen(name, header.len))))
                sink.Deliver(*event);
        }
    }
}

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
    // Checked once the watch is in place; DrainDirectoryEvents() checks
    // again for every batch of events, so a folder that loses its privacy
    // later goes quiet.
    if (!VirtualBusDirectoryIsPrivate(directory))
        return nullptr;
    // The drain function owns the inotify descriptor, so it closes only once
    // the watch thread has stopped.
    const int fd = inotify.Get();
    auto source = std::make_shared<const FileDescriptor>(std::move(inotify));
    return FdEventRegistration::Start(
        fd, [source, directory](const DeviceEventSink& sink) { DrainDirectoryEvents(*source, directory, sink); }, std::move(post), std::move(onEvent));
}
