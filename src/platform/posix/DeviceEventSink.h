#pragma once

// Carries device events from a watcher thread to the window's thread, and
// cuts them off for good when the registration that owns it ends.
//
// Every event becomes one call posted to the window's thread. A posted call
// may still sit in the window's queue when the registration ends, so it
// checks a gate shared with the sink before it calls the handler; the gate
// is locked while the handler runs, so once Stop() has returned no handler
// call is running on another thread nor starts later.

#include "link/HidBus.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class DeviceEventSink {
public:
    DeviceEventSink(WindowThreadPost post, std::function<void(std::uint32_t event)> onEvent);
    DeviceEventSink(const DeviceEventSink&) = delete;
    DeviceEventSink& operator=(const DeviceEventSink&) = delete;
    ~DeviceEventSink() { Stop(); }

    // Posts `event` to the window's thread. Called by one watcher thread.
    void Deliver(std::uint32_t event) const;

    // Ends delivery. Safe to call from the handler itself (the gate's lock
    // is recursive) and more than once.
    void Stop();

private:
    struct Gate {
        std::recursive_mutex mutex;
        bool open = true;
        std::function<void(std::uint32_t)> onEvent;
    };

    WindowThreadPost post_;
    std::shared_ptr<Gate> gate_;
};
