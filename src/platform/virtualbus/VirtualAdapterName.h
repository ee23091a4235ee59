#pragma once

// The file names of virtual adapters in the bus directory. A virtual adapter
// is a listening socket named "VVVV-PPPP-<label>.sock", where VVVV and PPPP
// are its vendor and product IDs as four lower-case hex digits each and the
// label is any non-empty text. Names starting with a dot are work in
// progress (a server binds there and renames into place) and never count.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct VirtualAdapterName {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string label;

    friend bool operator==(const VirtualAdapterName&, const VirtualAdapterName&) = default;
};

// The IDs and label of `fileName`, or nothing when it is not the name of a
// virtual adapter (including every name that starts with a dot).
std::optional<VirtualAdapterName> ParseVirtualAdapterName(std::string_view fileName);

// The file name under which a server publishes an adapter.
std::string VirtualAdapterFileName(std::uint16_t vendorId, std::uint16_t productId, std::string_view label);
