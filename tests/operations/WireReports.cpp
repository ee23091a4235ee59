/*
 * Builds the exact reports a host should send for uploads and saves, byte by byte, and compares
 * report lists for the tests. Frame lays out the shared header. ExpectedUpload cuts one 512-byte
 * block into nine chunks that carry a running 16-bit sum, and ExpectedUploads and ExpectedSave
 * repeat this over blocks. PatternImage and Reversed4 make test images and their other byte order.
 * SameReports names the first differing report, or the first extra or missing one, as a hex dump.
 */
#include "WireReports.h"

#include <algorithm>
#include <cstdio>
#include <string>

HidReport Frame(std::uint8_t code, std::uint8_t a, std::uint8_t b) {
    // The frame starts at byte 1; byte 0 and every byte after 4 keep the values of a
    // default-constructed report.
    HidReport report;
    report.bytes[1] = 0xF0;
    report.bytes[2] = code;
    report.bytes[3] = a;
    report.bytes[4] = b;
    return report;
}

std::vector<HidReport> ExpectedUpload(int page, int block, std::span<const std::uint8_t> blockBytes) {
    std::vector<HidReport> reports;
    unsigned sum = 0;
    // Eight chunks of 60 bytes and one of 32 cover one block: 8 × 60 + 32 = 512; each payload goes
    // from byte 5, right after the frame.
    for (int chunk = 0; chunk < 9; ++chunk) {
        const std::size_t offset = static_cast<std::size_t>(chunk) * 60;
        const std::size_t size = chunk < 8 ? 60 : 32;
        for (std::size_t i = 0; i < size; ++i)
            sum = (sum + blockBytes[offset + i]) & 0xFFFF;
        // Chunk 0 carries page and block in place of a sum; chunks 1 to 8 use their index as code,
        // with the low byte of the sum in A and the high byte in B, e.g. a sum of 0x1234 gives A
        // 0x34 and B 0x12.
        HidReport report = chunk == 0 ? Frame(0x00, static_cast<std::uint8_t>(page), static_cast<std::uint8_t>(block))
                                      : Frame(static_cast<std::uint8_t>(chunk), static_cast<std::uint8_t>(sum & 0xFF), static_cast<std::uint8_t>(sum >> 8));
        std::copy_n(blockBytes.begin() + static_cast<std::ptrdiff_t>(offset), size, report.bytes.begin() + 5);
        reports.push_back(report);
    }
    return reports;
}

std::vector<HidReport> ExpectedUploads(int page, int first, int last, std::span<const std::uint8_t> image) {
    std::vector<HidReport> reports;
    for (int block = first; block <= last; ++block) {
        // Block n is the 512 bytes from n × 512, e.g. block 3 starts at 1536; `last` must lie
        // inside `image` for subspan.
        std::vector<HidReport> one = ExpectedUpload(page, block, image.subspan(static_cast<std::size_t>(block) * 512, 512));
        reports.insert(reports.end(), one.begin(), one.end());
    }
    return reports;
}

std::vector<HidReport> ExpectedSave(int page) {
    std::vector<HidReport> reports;
    // The two reports of each block sit next to each other, so the list alternates 0x80 and 0x89
    // for blocks 0 to 255, 512 reports in all.
    for (int block = 0; block < 256; ++block) {
        reports.push_back(Frame(0x80, static_cast<std::uint8_t>(page), static_cast<std::uint8_t>(block)));
        reports.push_back(Frame(0x89, static_cast<std::uint8_t>(page), static_cast<std::uint8_t>(block)));
    }
    return reports;
}

VmuImage PatternImage(unsigned seed) {
    VmuImage image{};
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>((i * 31 + (i >> 9) * 7 + seed * 13) ^ (i >> 3));
    return image;
}

std::vector<std::uint8_t> Reversed4(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
    // Only whole groups of four are swapped; a trailing 1 to 3 bytes stay as copied, in their
    // order. The values are read from `bytes`, not from `out`, so the swap needs no temporary.
    for (std::size_t i = 0; i + 3 < out.size(); i += 4) {
        out[i] = bytes[i + 3];
        out[i + 1] = bytes[i + 2];
        out[i + 2] = bytes[i + 1];
        out[i + 3] = bytes[i];
    }
    return out;
}

namespace {

std::string Describe(const HidReport& report) {
    std::string text;
    char byte[4];
    // Only the first 12 bytes are shown; each "%02X " takes three characters plus the terminator,
    // which fills `byte` exactly.
    for (std::size_t i = 0; i < 12; ++i) {
        std::snprintf(byte, sizeof byte, "%02X ", report.bytes[i]);
        text += byte;
    }
    return text + "...";
}

}  // namespace

testing::AssertionResult SameReports(const std::vector<HidReport>& actual, const std::vector<HidReport>& expected) {
    const std::size_t common = std::min(actual.size(), expected.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (actual[i] != expected[i]) {
            // The reports are unequal, so mismatch finds a differing byte, and its distance from
            // begin() is the byte's index.
            const auto at = std::mismatch(actual[i].bytes.begin(), actual[i].bytes.end(), expected[i].bytes.begin());
            return testing::AssertionFailure() << "report " << i << " differs at byte " << (at.first - actual[i].bytes.begin()) << ": got "
                                               << Describe(actual[i]) << " expected " << Describe(expected[i]);
        }
    }
    // The length is checked only after the common part matched, so a wrong byte is reported ahead
    // of a wrong count.
    if (actual.size() != expected.size()) {
        testing::AssertionResult failure = testing::AssertionFailure();
        failure << actual.size() << " reports, expected " << expected.size();
        if (actual.size() > common)
            failure << "; the first extra one is " << Describe(actual[common]);
        else
            failure << "; the first missing one is " << Describe(expected[common]);
        return failure;
    }
    return testing::AssertionSuccess();
}
