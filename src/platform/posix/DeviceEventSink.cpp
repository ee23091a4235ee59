#include "platform/posix/DeviceEventSink.h"

#include <utility>

DeviceEventSink::DeviceEventSink(WindowThreadPost post, std::function<void(std::uint32_t event)> onEvent)
    : post_(std::move(post)), gate_(std::make_shared<Gate>()) {
    gate_->onEvent = std::move(onEvent);
}

void DeviceEventSink::Deliver(std::uint32_t event) const {
    post_([gate = gate_, event] {
        std::lock_guard lock(gate->mutex);
        if (gate->open && gate->onEvent)
            gate->onEvent(event);
    });
}

void DeviceEventSink::Stop() {
    // The handler is kept, not destroyed: Stop() may be running inside it.
    std::lock_guard lock(gate_->mutex);
    gate_->open = false;
}
