#pragma once

// Follows virtual adapters being plugged into and pulled out of the bus
// folder, through inotify, on a thread of its own.

#include "link/HidBus.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

// The device event for one inotify event `mask` on the entry `name`, or
// nothing when it does not concern a virtual adapter.
std::optional<std::uint32_t> DeviceEventForDirectoryChange(std::uint32_t mask, std::string_view name);

// Starts watching `directory`; events reach `onEvent` through `post`. Null
// when the folder cannot be watched.
std::unique_ptr<DeviceEventRegistration> WatchVirtualBusDirectory(const std::filesystem::path& directory, WindowThreadPost post,
                                                                  std::function<void(std::uint32_t event)> onEvent);
