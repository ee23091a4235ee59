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

// Whether a server may offer an adapter under `label`: 1 to 64 of the
// characters A-Z, a-z, 0-9, '-', '_' and '.', not starting with '.'. This is
// stricter than what clients accept, on purpose: it keeps the names that
// servers make plain, while clients stay open to any label.
bool ValidAdapterLabel(std::string_view label);

// The file name under which a server publishes an adapter.
std::string VirtualAdapterFileName(std::uint16_t vendorId, std::uint16_t productId, std::string_view label);
