#pragma once

// Helpers shared by the virtual adapter's tests: building the host's side
// of an exchange, draining replies, checking a downloaded block and a log
// that can be waited on.

#include "image/VmuImage.h"
#include "link/HidReport.h"
#include "support/TemporaryDirectory.h"
#include "support/TestData.h"
#include "virtual/VirtualAdapter.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

inline VmuImage BlankImage() {
    VmuImage image{};
    image.fill(0xFF);
    return image;
}

// An image whose every block is different from every other.
inline VmuImage PatternImage(int seed) {
    VmuImage image{};
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>((i * 7 + i / kBlockSize * 13 + static_cast<std::size_t>(seed)) & 0xFF);
    return image;
}

inline Block BlockOf(const VmuImage& image, int block) {
    Block out{};
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(block) * kBlockSize), kBlockSize, out.begin());
    return out;
}

// The nine upload chunks of a block, as a correct host sends them.
inline std::vector<HidReport> UploadChunks(int page, int block, const Block& data) {
    std::vector<HidReport> chunks;
    std::uint16_t sum = 0;
    for (int chunk = 0; chunk < kChunksPerBlock; ++chunk) {
        const auto slice = std::span<const std::uint8_t>(data).subspan(ChunkOffsetInBlock(chunk), ChunkDataSize(chunk));
        sum = BlockChecksum(sum, slice);
        chunks.push_back(MakeUploadChunk(chunk, page, block, sum, slice));
    }
    return chunks;
}

inline void SendAll(VirtualConnection& connection, const std::vector<HidReport>& reports) {
    for (const HidReport& report : reports)
        ASSERT_TRUE(connection.FromHost(report));
}

// Every reply readable now. With no latency the adapter has queued all its
// answers before FromHost returns, so a wait of zero is exact.
inline std::vector<HidReport> DrainReplies(VirtualConnection& connection, ReadStatus* last = nullptr) {
    std::vector<HidReport> replies;
    for (;;) {
        HidReport report;
        const ReadStatus status = connection.ToHost(report, std::chrono::milliseconds(0));
        if (status != ReadStatus::Received) {
            if (last != nullptr)
                *last = status;
            return replies;
        }
        replies.push_back(report);
    }
}

// Checks nine download replies against the block they should carry,
// summing the block here, byte by byte, rather than trusting the adapter's
// arithmetic. With `damagedByte` (an offset in the block) that one byte is
// expected inverted while the checksums stay those of the undamaged block.
inline void ExpectChunksOfBlock(const std::vector<HidReport>& replies, int page, int block, const Block& data,
                                std::optional<std::size_t> damagedByte = std::nullopt) {
    ASSERT_EQ(replies.size(), static_cast<std::size_t>(kChunksPerBlock));
    unsigned sum = 0;
    for (int chunk = 0; chunk < kChunksPerBlock; ++chunk) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        const HidReport& reply = replies[static_cast<std::size_t>(chunk)];
        EXPECT_EQ(reply.bytes[kReportIdOffset], 0);
        EXPECT_EQ(reply.Marker(), kReportMarker);
        EXPECT_EQ(reply.Code(), 0x80 + chunk);
        const std::size_t size = chunk == 8 ? 32 : 60;
        for (std::size_t i = 0; i < kPayloadSize; ++i) {
            const std::size_t offset = static_cast<std::size_t>(chunk) * 60 + i;
            const std::uint8_t expected = i < size ? data[offset] : 0;
            const bool damaged = i < size && damagedByte == offset;
            ASSERT_EQ(reply.Payload()[i], damaged ? static_cast<std::uint8_t>(expected ^ 0xFF) : expected) << "payload byte " << i;
            if (i < size)
                sum += expected;
        }
        if (chunk == 0) {
            EXPECT_EQ(reply.ArgumentA(), page);
            EXPECT_EQ(reply.ArgumentB(), block);
        } else {
            EXPECT_EQ(reply.CarriedChecksum(), sum & 0xFFFF);
        }
    }
}

// The (marker, code) pairs of reports, the part of a reply the host looks at.
inline std::vector<std::array<std::uint8_t, 2>> MarkersAndCodes(const std::vector<HidReport>& reports) {
    std::vector<std::array<std::uint8_t, 2>> pairs;
    for (const HidReport& report : reports)
        pairs.push_back({report.Marker(), report.Code()});
    return pairs;
}

// The operation log of an adapter, kept for the test to look at or wait on.
class LogRecorder {
public:
    // A recorder fed by hand, through Add().
    LogRecorder() = default;
    explicit LogRecorder(VirtualAdapter& adapter) {
        adapter.SetOperationLog([this](const std::string& line) { Add(line); });
    }

    void Add(const std::string& line) {
        {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        }
        changed_.notify_all();
    }

    std::vector<std::string> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    bool Contains(const std::string& part) const {
        std::lock_guard lock(mutex_);
        return ContainsLocked(part);
    }

    // Waits, for at most `timeout`, for a line containing `part`.
    bool WaitFor(const std::string& part, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return ContainsLocked(part); });
    }

private:
    bool ContainsLocked(const std::string& part) const {
        for (const std::string& line : lines_) {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};
