// The command line of pavlune-virtual-adapter.

#include "link/AdapterIds.h"
#include "virtual/VirtualAdapterOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The expected result of parsing no arguments: default options with the vendor and product IDs set
// to the adapter's own IDs. Each valid case starts from this and patches only what its arguments
// change.
VirtualAdapterOptions Defaults() {
    VirtualAdapterOptions options;
    options.vendorId = kAdapterVendorId;
    options.productId = kAdapterProductId;
    return options;
}

// Each case pairs an argument list with an edit that turns the defaults into the options it must
// parse to, so a case names only the fields that differ.
struct ValidCase {
    std::vector<std::string_view> arguments;
    std::function<void(VirtualAdapterOptions&)> expect;  // applied to the defaults
};

// The cases cover both the "--name value" and "--name=value" forms. A repeated option keeps its
// last value, so the two labels end as "final_one".
TEST(VirtualAdapterOptions, ParsesEveryOption) {
    const ValidCase cases[] = {
        {{}, [](auto&) {}},
        {{"--vendor-id", "0x0aBc", "--product-id=12"},
         [](auto& o) {
             // The parser reads "0x0aBc" as hex in either letter case. It also reads "12" as hex
             // without a prefix, so "12" gives 0x0012, not twelve.
             o.vendorId = 0x0ABC;
             o.productId = 0x0012;
         }},
        {{"--label", "bench-2", "--label=final_one"}, [](auto& o) { o.label = "final_one"; }},
        {{"--pages", "/tmp/p.bin", "--directory", "/tmp/adapters"},
         [](auto& o) {
             o.pagesFile = "/tmp/p.bin";
             o.directory = "/tmp/adapters";
         }},
        {{"--busy-before-verdict", "3", "--busy-between-chunks=0", "--latency-us", "2500"},
         [](auto& o) {
             // "--busy-between-chunks=0" is not patched here, so parsing 0 must yield that field's
             // default value.
             o.faults.busyBeforeVerdict = 3;
             o.faults.latency = std::chrono::microseconds(2500);
         }},
        {{"--foreign-code", "0:3:1:0B", "--foreign-marker", "*:255:8:0x00"},
         [](auto& o) {
             // Fault points are PAGE:BLOCK:CHUNK. The code "0B" is hex with no prefix, so it
             // becomes 0x0B.
             o.faults.foreignCodeAt = FaultPoint{0, 3, 1};
             o.faults.foreignCode = 0x0B;
             // A "*" page becomes -1 in FaultPoint.
             o.faults.foreignMarkerAt = FaultPoint{-1, 255, 8};
             o.faults.foreignMarker = 0x00;
         }},
        {{"--damage=9:0:8:59", "--silence-from", "2:17:4", "--disconnect-at", "*:0:0"},
         [](auto& o) {
             // The fourth field of --damage is decimal 59 here. The garbage cases show that 60 is
             // refused.
             o.faults.damageAt = FaultPoint{9, 0, 8};
             o.faults.damagedByte = 59;
             o.faults.silenceFrom = FaultPoint{2, 17, 4};
             o.faults.disconnectAt = FaultPoint{-1, 0, 0};
         }},
        {{"--help"}, [](auto& o) { o.help = true; }},
    };
    // Every valid case must parse without error and compare equal as a whole, so a field set by
    // mistake also fails. The message names the case by its first argument.
    for (const ValidCase& c : cases) {
        VirtualAdapterOptions expected = Defaults();
        c.expect(expected);
        VirtualAdapterOptions parsed;
        std::string error;

        EXPECT_TRUE(ParseVirtualAdapterOptions(c.arguments, parsed, error)) << error;
        EXPECT_TRUE(parsed == expected) << "arguments starting " << (c.arguments.empty() ? "(none)" : c.arguments.front());
    }
}

// The error text is a substring that the parser's error must contain, not its full wording.
struct GarbageCase {
    std::vector<std::string_view> arguments;
    const char* error;
};

// The first cases pin whole messages. The rest check only the start, for example "12345" (five hex
// digits), "-1" or "2x" as a count, a latency of 10000001, page 10 for a marker, block 256, chunk
// 9, a damaged byte of 60, and four fields where --silence-from takes three.
TEST(VirtualAdapterOptions, RejectsGarbageWithAReason) {
    const GarbageCase cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--label"}, "--label needs a value"},
        {{"--vendor-id", "12345"}, "--vendor-id takes 1 to 4 hex digits, not '12345'"},
        {{"--vendor-id", "0x"}, "--vendor-id takes"},
        {{"--product-id", "-1"}, "--product-id takes"},
        {{"--label", "a/b"}, "--label takes"},
        {{"--label", ".hidden"}, "--label takes"},
        {{"--pages="}, "--pages takes"},
        {{"--busy-before-verdict", "-1"}, "--busy-before-verdict takes"},
        {{"--busy-between-chunks", "2x"}, "--busy-between-chunks takes"},
        {{"--latency-us", "10000001"}, "--latency-us takes"},
        {{"--foreign-code", "0:3:1"}, "--foreign-code takes PAGE:BLOCK:CHUNK:CODE"},
        {{"--foreign-code", "0:3:1:100"}, "--foreign-code takes"},
        {{"--foreign-marker", "10:0:0:00"}, "--foreign-marker takes"},
        {{"--damage", "0:256:0:1"}, "--damage takes"},
        {{"--damage", "0:0:9:1"}, "--damage takes"},
        {{"--damage", "0:0:0:60"}, "--damage takes"},
        {{"--silence-from", "0:0:0:0"}, "--silence-from takes PAGE:BLOCK:CHUNK"},
        {{"--disconnect-at", "a:b:c"}, "--disconnect-at takes"},
    };
    for (const GarbageCase& c : cases) {
        VirtualAdapterOptions parsed;
        std::string error;

        EXPECT_FALSE(ParseVirtualAdapterOptions(c.arguments, parsed, error)) << c.error;
        // A failed parse must both return false and explain why.
        EXPECT_NE(error.find(c.error), std::string::npos) << "got: " << error;
    }
}

}  // namespace
