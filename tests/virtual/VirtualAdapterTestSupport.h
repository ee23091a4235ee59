#pragma once

// Helpers shared by the virtual adapter's tests: building the host's side
// of an exchange, draining replies, temporary directories and a log that
// can be waited on.

#include "image/VmuImage.h"
#include "link/HidReport.h"
#include "virtual/VirtualAdapter.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

using Block = std::array<std::uint8_t, kBlockSize>;

// A block whose byte i is (i * step + offset) modulo 256: every byte differs
// from its neighbours, so a chunk put in the wrong place shows.
inline Block PatternBlock(int step, int offset) {
    Block block{};
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(static_cast<int>(i) * step + offset);
    return block;
}

inline Block FilledBlock(std::uint8_t value) {
    Block block{};
    block.fill(value);
    return block;
}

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

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the test.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pavlune-virtual-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};
