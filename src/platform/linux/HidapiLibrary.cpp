/*
 * Initialises hidapi lazily under one static mutex, retrying hid_init on each call until it
 * succeeds.
 */
#include "platform/linux/HidapiLibrary.h"

#include <hidapi.h>

std::unique_lock<std::mutex> LockHidapiLibrary() {
    static std::mutex mutex;
    static bool initialised = false;
    std::unique_lock lock(mutex);
    if (!initialised)
        initialised = hid_init() == 0;
    return lock;
}
