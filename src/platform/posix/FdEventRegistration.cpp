/*
 * Starts a watch thread on a descriptor and runs the drain on it each time the descriptor is
 * readable; the drain feeds events to a sink that posts them to the window's thread. Teardown
 * stops the sink before it joins the thread.
 */
#include "platform/posix/FdEventRegistration.h"

#include <utility>

std::unique_ptr<DeviceEventRegistration> FdEventRegistration::Start(int fd, Drain drain, WindowThreadPost post,
                                                                    std::function<void(std::uint32_t event)> onEvent) {
    std::unique_ptr<FdEventRegistration> registration(new FdEventRegistration(std::move(drain), std::move(post), std::move(onEvent)));
    FdEventRegistration& running = *registration;
    // The lambda holds a reference into the heap object, whose address stays the same when the
    // unique_ptr is returned. The lambda runs on the watch thread.
    registration->watch_ = FdWatchThread::Start(fd, [&running] { running.drain_(running.sink_); });
    // On failure the registration is destroyed here, which stops its sink.
    if (!registration->watch_)
        return nullptr;
    return registration;
}

FdEventRegistration::FdEventRegistration(Drain drain, WindowThreadPost post, std::function<void(std::uint32_t)> onEvent)
    : sink_(std::move(post), std::move(onEvent)), drain_(std::move(drain)) {
}

FdEventRegistration::~FdEventRegistration() {
    sink_.Stop();
    watch_.reset();
}
