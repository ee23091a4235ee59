#include "link/AdapterSlot.h"

#include <utility>

HidDeviceHandle AdapterSlot::Get() const {
    std::lock_guard lock(mutex_);
    return device_;
}

void AdapterSlot::Store(HidDeviceHandle device) {
    HidDeviceHandle previous;
    {
        std::lock_guard lock(mutex_);
        if (device_ == device)
            return;
        previous = std::exchange(device_, std::move(device));
    }
    // Closed outside the lock: closing wakes a reader, which may be about
    // to ask the slot for the handle again.
    if (previous)
        previous->Close();
}
