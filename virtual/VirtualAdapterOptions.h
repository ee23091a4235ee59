#pragma once

// The command line of pavlune-virtual-adapter.

#include "virtual/VirtualAdapter.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct VirtualAdapterOptions {
    std::uint16_t vendorId = 0;   // kAdapterVendorId unless given
    std::uint16_t productId = 0;  // kAdapterProductId unless given
    std::string label = "virtual";
    // Loaded at start when it exists, saved while serving and at exit.
    std::optional<std::filesystem::path> pagesFile;
    // The adapter directory; DefaultVirtualBusDirectory() when not given.
    std::optional<std::filesystem::path> directory;
    VirtualAdapterFaults faults;
    bool help = false;

    friend bool operator==(const VirtualAdapterOptions&, const VirtualAdapterOptions&) = default;
};

// Parses the arguments after the program name. Options take their value as
// the next argument or after '='; a later option overrides an earlier one.
// False, with `error` set to a one-line reason, on anything not understood.
bool ParseVirtualAdapterOptions(std::span<const std::string_view> arguments, VirtualAdapterOptions& options, std::string& error);

// The --help text.
std::string VirtualAdapterUsage();
