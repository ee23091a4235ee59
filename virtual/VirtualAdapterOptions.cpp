/*
 * Parses the virtual adapter program's command line into VirtualAdapterOptions, starting from the
 * defaults and the adapter IDs from AdapterIds.h. One static table maps each option name to a
 * setter, which parses the value and writes its fields, and to a value form quoted in error
 * messages. A value is either joined to the name by '=' or taken from the next argument. The first
 * unknown name, missing value or rejected value stops parsing and leaves a message in `error`.
 * Fault points are PAGE:BLOCK:CHUNK fields separated by colons, and some options add one more
 * field.
 */
#include "virtual/VirtualAdapterOptions.h"

#include "link/AdapterIds.h"
#include "platform/virtualbus/VirtualAdapterName.h"

#include <charconv>
#include <functional>
#include <limits>
#include <map>
#include <vector>

namespace {

// Generous bounds that still catch a slip of the keyboard.
constexpr int kMostBusyReports = 100000;
// 10'000'000 microseconds is ten seconds.
constexpr long long kLongestLatencyMicroseconds = 10'000'000;

// The whole text must be consumed. "12x" fails because from_chars stops at 'x', and "+5" or " 5"
// fail because from_chars rejects a leading '+' or space. A value that overflows long long returns
// result_out_of_range and is rejected, and a range check follows: "-1" parses but fails when
// lowest is 0.
std::optional<long long> ParseDecimal(std::string_view text, long long lowest, long long highest) {
    long long value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (text.empty() || failure != std::errc() || end != text.data() + text.size() || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// Hex digits with or without "0x", at most `highest`.
std::optional<unsigned> ParseHex(std::string_view text, unsigned highest) {
    // "0x" alone leaves empty text and is rejected. For "0x0x1", the text after stripping is
    // "0x1": from_chars reads only "0", so the end check fails.
    if (text.starts_with("0x") || text.starts_with("0X"))
        text.remove_prefix(2);
    unsigned value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // "1FFFF" with highest 0xFFFF parses but is rejected by the bound.
    if (text.empty() || failure != std::errc() || end != text.data() + text.size() || value > highest)
        return std::nullopt;
    return value;
}

// Splits at every colon and keeps empty fields. "1::3" gives "1", "" and "3"; "" gives one empty
// field; a trailing colon gives a trailing empty field.
std::vector<std::string_view> SplitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t colon = text.find(':');
        fields.push_back(text.substr(0, colon));
        if (colon == std::string_view::npos)
            return fields;
        text.remove_prefix(colon + 1);
    }
}

// PAGE:BLOCK:CHUNK, PAGE being 0 to 9 or '*' for any page; then
// `extraFields` more fields, returned for the caller to read.
std::optional<FaultPoint> ParseFaultPoint(std::string_view text, std::size_t extraFields, std::vector<std::string_view>& extra) {
    const std::vector<std::string_view> fields = SplitFields(text);
    // The count must match exactly: "1:2:3:4" is rejected when no extra field is expected, and
    // "1:2:3" when one is.
    if (fields.size() != 3 + extraFields)
        return std::nullopt;
    FaultPoint point;
    // -1 is how FaultPoint marks any page.
    if (fields[0] == "*") {
        point.page = -1;
    } else if (auto page = ParseDecimal(fields[0], 0, kPageCount - 1)) {
        point.page = static_cast<int>(*page);
    } else {
        return std::nullopt;
    }
    // Both bounds come from the link constants; the usage text gives them as 0 to 255 and 0 to 8.
    const auto block = ParseDecimal(fields[1], 0, kBlockCount - 1);
    const auto chunk = ParseDecimal(fields[2], 0, kChunksPerBlock - 1);
    if (!block || !chunk)
        return std::nullopt;
    point.block = static_cast<int>(*block);
    point.chunk = static_cast<int>(*chunk);
    // The extra fields are passed on unparsed, as views into the caller's text, so they are valid
    // only while that text lives.
    extra.assign(fields.begin() + 3, fields.end());
    return point;
}

using Setter = std::function<bool(std::string_view value, VirtualAdapterOptions& options)>;

// valueForm appears both in "needs a value" and in "takes ... not" messages.
struct OptionSpec {
    Setter set;
    const char* valueForm;  // for error messages
};

// The table is a function-local static, built once on the first call; the lambdas above only make
// its setters.
const std::map<std::string_view, OptionSpec>& OptionTable() {
    // Takes a pointer to member, so one lambda serves both the vendor ID and the product ID.
    auto hexId = [](std::uint16_t VirtualAdapterOptions::*field) {
        return [field](std::string_view value, VirtualAdapterOptions& options) {
            const auto id = ParseHex(value, 0xFFFF);
            // The field is written only when the value parses; on failure the caller stops
            // parsing.
            if (id)
                options.*field = static_cast<std::uint16_t>(*id);
            return id.has_value();
        };
    };
    auto count = [](int VirtualAdapterFaults::*field) {
        return [field](std::string_view value, VirtualAdapterOptions& options) {
            const auto number = ParseDecimal(value, 0, kMostBusyReports);
            if (number)
                options.faults.*field = static_cast<int>(*number);
            return number.has_value();
        };
    };
    // A fault point with one more field: a hex byte.
    auto pointWithByte = [](std::optional<FaultPoint> VirtualAdapterFaults::*at, std::uint8_t VirtualAdapterFaults::*byte) {
        return [at, byte](std::string_view value, VirtualAdapterOptions& options) {
            std::vector<std::string_view> extra;
            const auto point = ParseFaultPoint(value, 1, extra);
            // extra[0] is read only when the point parsed, and that guarantees exactly one extra
            // field.
            const auto parsed = point ? ParseHex(extra[0], 0xFF) : std::nullopt;
            if (!parsed)
                return false;
            // Both fields are written only after both parse. A repeated option replaces the
            // earlier point and byte.
            options.faults.*at = point;
            options.faults.*byte = static_cast<std::uint8_t>(*parsed);
            return true;
        };
    };
    auto pointOnly = [](std::optional<FaultPoint> VirtualAdapterFaults::*at) {
        return [at](std::string_view value, VirtualAdapterOptions& options) {
            std::vector<std::string_view> extra;
            const auto parsed = ParseFaultPoint(value, 0, extra);
            if (parsed)
                options.faults.*at = parsed;
            return parsed.has_value();
        };
    };

    static const std::map<std::string_view, OptionSpec> table = {
        {"--vendor-id", {hexId(&VirtualAdapterOptions::vendorId), "1 to 4 hex digits"}},
        {"--product-id", {hexId(&VirtualAdapterOptions::productId), "1 to 4 hex digits"}},
        {"--label",
         {[](std::string_view value, VirtualAdapterOptions& options) {
              options.label = std::string(value);
              return ValidAdapterLabel(value);
          },
          "1 to 64 letters, digits, '-', '_' or '.', not starting with '.'"}},
        {"--pages",
         {[](std::string_view value, VirtualAdapterOptions& options) {
              options.pagesFile = std::filesystem::path(value);
              // An empty name is rejected, so "--pages=" fails.
              return !value.empty();
          },
          "a file name"}},
        {"--directory",
         {[](std::string_view value, VirtualAdapterOptions& options) {
              options.directory = std::filesystem::path(value);
              return !value.empty();
          },
          "a directory"}},
        {"--busy-before-verdict", {count(&VirtualAdapterFaults::busyBeforeVerdict), "a count from 0 to 100000"}},
        {"--busy-between-chunks", {count(&VirtualAdapterFaults::busyBetweenChunks), "a count from 0 to 100000"}},
        {"--latency-us",
         {[](std::string_view value, VirtualAdapterOptions& options) {
              // Out-of-range values, such as 10000001, fail and leave the latency unchanged.
              const auto micros = ParseDecimal(value, 0, kLongestLatencyMicroseconds);
              if (micros)
                  options.faults.latency = std::chrono::microseconds(*micros);
              return micros.has_value();
          },
          "microseconds from 0 to 10000000"}},
        {"--foreign-code", {pointWithByte(&VirtualAdapterFaults::foreignCodeAt, &VirtualAdapterFaults::foreignCode), "PAGE:BLOCK:CHUNK:CODE (CODE in hex)"}},
        {"--foreign-marker",
         {pointWithByte(&VirtualAdapterFaults::foreignMarkerAt, &VirtualAdapterFaults::foreignMarker), "PAGE:BLOCK:CHUNK:MARKER (MARKER in hex)"}},
        {"--damage",
         {[](std::string_view value, VirtualAdapterOptions& options) {
              std::vector<std::string_view> extra;
              const auto at = ParseFaultPoint(value, 1, extra);
              // BYTE must lie below kPayloadSize; the value form gives that range as 0 to 59.
              const auto byte = at ? ParseDecimal(extra[0], 0, static_cast<long long>(kPayloadSize) - 1) : std::nullopt;
              if (!byte)
                  return false;
              // The point and the byte are assigned together, so a failed --damage leaves neither
              // half set.
              options.faults.damageAt = at;
              options.faults.damagedByte = static_cast<int>(*byte);
              return true;
          },
          "PAGE:BLOCK:CHUNK:BYTE (BYTE 0 to 59)"}},
        {"--silence-from", {pointOnly(&VirtualAdapterFaults::silenceFrom), "PAGE:BLOCK:CHUNK"}},
        {"--disconnect-at", {pointOnly(&VirtualAdapterFaults::disconnectAt), "PAGE:BLOCK:CHUNK"}},
    };
    return table;
}

}  // namespace

// Options are reset first, so nothing carries over from an earlier call. When an option repeats,
// the last one wins.
bool ParseVirtualAdapterOptions(std::span<const std::string_view> arguments, VirtualAdapterOptions& options, std::string& error) {
    options = VirtualAdapterOptions{};
    options.vendorId = kAdapterVendorId;
    options.productId = kAdapterProductId;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        // --help does not end the scan: "--help --bogus" still fails, and main exits with 2.
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            continue;
        }
        std::string_view name = argument;
        std::optional<std::string_view> value;
        // '=' is split off only after a leading "--", and at its first occurrence: "--label=a=b"
        // gives the value "a=b". "-h=1" is not split and ends up as an unknown option.
        if (const std::size_t equals = argument.find('='); argument.starts_with("--") && equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        const auto found = OptionTable().find(name);
        if (found == OptionTable().end()) {
            // Anything starting with '-' counts as an option: "-x" is an unknown option, while
            // "foo" is an unexpected argument.
            error = argument.starts_with("-") ? "unknown option '" + std::string(name) + "'" : "unexpected argument '" + std::string(argument) + "'";
            return false;
        }
        // The next argument is taken as the value even when it looks like an option: "--pages
        // --help" names a file "--help".
        if (!value) {
            if (i + 1 == arguments.size()) {
                error = std::string(name) + " needs a value: " + found->second.valueForm;
                return false;
            }
            value = arguments[++i];
        }
        if (!found->second.set(*value, options)) {
            // For example, "--latency-us=abc" gives "--latency-us takes microseconds from 0 to
            // 10000000, not 'abc'".
            error = std::string(name) + " takes " + found->second.valueForm + ", not '" + std::string(*value) + "'";
            return false;
        }
    }
    return true;
}

std::string VirtualAdapterUsage() {
    // main prints this text for --help and then exits with status 0.
    return R"(Usage: pavlune-virtual-adapter [OPTION]...
Serves a virtual adapter on the virtual-adapter bus until interrupted.
Prints the socket's path first, then one line per operation.

  --vendor-id HEX            USB vendor ID to show (default: the adapter's)
  --product-id HEX           USB product ID to show (default: the adapter's)
  --label NAME               name of the socket (default: virtual)
  --pages FILE               keep the ten pages in FILE: loaded at start when
                             it exists, saved while serving and at exit
  --directory DIR            adapter directory (default:
                             $XDG_RUNTIME_DIR/pavlune/adapters, or
                             /tmp/pavlune-<uid>/adapters)

Faults (PAGE is 0 to 9 or * for any page, BLOCK 0 to 255, CHUNK 0 to 8):
  --busy-before-verdict N    UploadBusy replies before every upload verdict
  --busy-between-chunks N    DownloadBusy reports before every download chunk
  --latency-us N             delay before each report to the host
  --foreign-code PAGE:BLOCK:CHUNK:CODE
                             the verdict or chunk there carries code CODE (hex)
  --foreign-marker PAGE:BLOCK:CHUNK:MARKER
                             the verdict or chunk there carries marker MARKER
  --damage PAGE:BLOCK:CHUNK:BYTE
                             download chunk there has payload byte BYTE changed
  --silence-from PAGE:BLOCK:CHUNK
                             send nothing more from there on
  --disconnect-at PAGE:BLOCK:CHUNK
                             unplug there (the socket goes and the program ends)
  --help                     show this text and exit

Exit status: 0 when stopped by SIGINT or SIGTERM or by the disconnect fault,
1 when it cannot serve or cannot save the pages, 2 for a bad command line.
)";
}
