#pragma once

// The registration behind every watcher of a bus: a source descriptor
// followed on a thread of its own, and the events it yields carried to the
// window's thread. A watcher supplies only its setup and the function that
// drains its source.

#include "link/HidBus.h"
#include "platform/posix/DeviceEventSink.h"
#include "platform/posix/FdWatchThread.h"

#include <cstdint>
#include <functional>
#include <memory>

class FdEventRegistration final : public DeviceEventRegistration {
public:
    // Runs on the watch thread each time the source is readable; it must
    // read everything that is ready and hand the events to the sink.
    using Drain = std::function<void(const DeviceEventSink& sink)>;

    // Starts watching `fd`. The drain function owns whatever keeps `fd`
    // open: it is destroyed only after the watch thread has stopped. Null
    // when the watch thread cannot be started.
    static std::unique_ptr<DeviceEventRegistration> Start(int fd, Drain drain, WindowThreadPost post, std::function<void(std::uint32_t event)> onEvent);

    FdEventRegistration(const FdEventRegistration&) = delete;
    FdEventRegistration& operator=(const FdEventRegistration&) = delete;
    // Cuts delivery off first, so that no handler runs once this returns,
    // then joins the watch thread before the source goes.
    ~FdEventRegistration() override;

private:
    FdEventRegistration(Drain drain, WindowThreadPost post, std::function<void(std::uint32_t)> onEvent);

    DeviceEventSink sink_;
    Drain drain_;
    std::unique_ptr<FdWatchThread> watch_;  // last: stops before the rest goes
};
