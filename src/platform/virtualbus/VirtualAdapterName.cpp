/*
 * Parses and builds virtual adapter file names of the form VVVV-PPPP-label.sock.
 * ParseVirtualAdapterName checks length, suffix and dash positions, then reads both IDs with
 * ParseId. VirtualAdapterFileName formats the IDs as lower-case hex and appends label and suffix,
 * so a name it builds from a non-empty label parses back to the same IDs and label.
 * ValidAdapterLabel is a separate, stricter check.
 */
#include "platform/virtualbus/VirtualAdapterName.h"

#include <cstddef>
#include <cstdio>

namespace {

constexpr std::string_view kSuffix = ".sock";
constexpr std::size_t kIdDigits = 4;
// "VVVV-PPPP-" before the label.
constexpr std::size_t kLabelOffset = 2 * (kIdDigits + 1);

// Four lower-case hex digits; upper case is refused so that every adapter
// has exactly one name.
std::optional<std::uint16_t> ParseId(std::string_view digits) {
    unsigned value = 0;
    for (char digit : digits) {
        unsigned nibble = 0;
        if (digit >= '0' && digit <= '9')
            nibble = static_cast<unsigned>(digit - '0');
        else if (digit >= 'a' && digit <= 'f')
            nibble = static_cast<unsigned>(digit - 'a' + 10);
        else
            return std::nullopt;
        // Callers pass exactly four digits, so value stays within 0xffff and the cast below keeps
        // it whole; "04d8" gives 4*256 + 13*16 + 8 = 1240.
        value = value * 16 + nibble;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<VirtualAdapterName> ParseVirtualAdapterName(std::string_view fileName) {
    // The <= demands a non-empty label: "0001-0002-.sock" has 15 characters, exactly 10 + 5, and
    // is refused.
    if (fileName.size() <= kLabelOffset + kSuffix.size() || !fileName.ends_with(kSuffix))
        return std::nullopt;
    // The dashes must sit at indexes 4 and 9, after each group of four digits.
    if (fileName[kIdDigits] != '-' || fileName[2 * kIdDigits + 1] != '-')
        return std::nullopt;
    // A name starting with a dot cannot get here: its first character is not
    // a hex digit.
    const auto vendorId = ParseId(fileName.substr(0, kIdDigits));
    const auto productId = ParseId(fileName.substr(kIdDigits + 1, kIdDigits));
    if (!vendorId || !productId)
        return std::nullopt;
    // The label is whatever lies between the ten ID characters and ".sock"; "04d8-0001-pad.sock"
    // gives "pad".
    const std::string_view label = fileName.substr(kLabelOffset, fileName.size() - kLabelOffset - kSuffix.size());
    return VirtualAdapterName{*vendorId, *productId, std::string(label)};
}

bool ValidAdapterLabel(std::string_view label) {
    if (label.empty() || label.size() > 64 || label.front() == '.')
        return false;
    for (char c : label) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!allowed)
            return false;
    }
    return true;
}

std::string VirtualAdapterFileName(std::uint16_t vendorId, std::uint16_t productId, std::string_view label) {
    // Eleven bytes: the ten ID characters plus the zero snprintf writes; name copies only the ten.
    char ids[kLabelOffset + 1] = {};
    std::snprintf(ids, sizeof ids, "%04x-%04x-", static_cast<unsigned>(vendorId), static_cast<unsigned>(productId));
    std::string name(ids, kLabelOffset);
    name += label;
    name += kSuffix;
    return name;
}
