#pragma once

// hidapi keeps process-wide state (its initialisation and its last global
// error text) that its enumerate and open calls touch without a lock. Every
// such call goes through this lock, after the library has been initialised.
// hid_exit is never called: devices may be open until the process ends.

#include <mutex>

// Locks hidapi's global state for the life of the returned lock, having
// initialised the library on first use.
std::unique_lock<std::mutex> LockHidapiLibrary();
