#pragma once

// The one adapter handle the system keeps between calls (the `adapter` field
// of the transfer state). It is read by the Save worker while the window's
// thread may replace or close it, so every access is locked. Closing a handle
// ends any read waiting on it at once; the handle itself is released when
// the last thread holding a copy lets go.

#include "link/HidDevice.h"

#include <mutex>

class AdapterSlot {
public:
    AdapterSlot() = default;
    AdapterSlot(const AdapterSlot&) = delete;
    AdapterSlot& operator=(const AdapterSlot&) = delete;
    ~AdapterSlot() { Clear(); }

    // A copy of the handle held now, or null.
    HidDeviceHandle Get() const;
    bool Held() const { return Get() != nullptr; }

    // Stores `device` (which may be null). A different handle held before is
    // closed first.
    void Store(HidDeviceHandle device);

    // Closes the handle held, if any, and clears the slot.
    void Clear() { Store(nullptr); }

private:
    mutable std::mutex mutex_;
    HidDeviceHandle device_;
};
