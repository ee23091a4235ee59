#pragma once

// The one frame every report of the adapter protocol travels in, in both
// directions, and the per-block checksum that rides in it.
//
// A report is 65 bytes: one report-ID byte (always 0; the adapter's reports
// are unnumbered) and 64 data bytes.
//
//   offset  size  field
//   0       1     report ID, always 0
//   1       1     marker, kReportMarker in every report of this protocol
//   2       1     code, a ReportCode
//   3       1     A: page number, or low byte of the block checksum
//   4       1     B: block number, or high byte of the block checksum
//   5       60    payload: block data, or zero

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

constexpr std::size_t kReportSize = 65;
constexpr std::size_t kReportDataSize = 64;  // what travels on the wire without the report ID
constexpr std::uint8_t kReportMarker = 0xF0;

constexpr std::size_t kReportIdOffset = 0;
constexpr std::size_t kMarkerOffset = 1;
constexpr std::size_t kCodeOffset = 2;
constexpr std::size_t kArgumentAOffset = 3;
constexpr std::size_t kArgumentBOffset = 4;
constexpr std::size_t kPayloadOffset = 5;
constexpr std::size_t kPayloadSize = 60;
static_assert(kPayloadOffset + kPayloadSize == kReportSize);

// A block of 512 bytes travels as nine chunks: chunks 0 to 7 carry 60 bytes
// each, chunk 8 the last 32. Chunk k carries block bytes 60*k onwards.
constexpr std::size_t kChunkedBlockSize = 512;
constexpr int kChunksPerBlock = 9;
constexpr std::size_t kChunkDataSize = 60;
constexpr std::size_t kLastChunkDataSize = 32;
static_assert((kChunksPerBlock - 1) * kChunkDataSize + kLastChunkDataSize == kChunkedBlockSize);
static_assert(kChunkDataSize <= kPayloadSize);

constexpr std::size_t ChunkOffsetInBlock(int chunk) {
    return static_cast<std::size_t>(chunk) * kChunkDataSize;
}
constexpr std::size_t ChunkDataSize(int chunk) {
    return chunk == kChunksPerBlock - 1 ? kLastChunkDataSize : kChunkDataSize;
}
// The bytes of `block` that chunk `chunk` (0 to 8) carries.
constexpr std::span<const std::uint8_t> ChunkData(std::span<const std::uint8_t, kChunkedBlockSize> block, int chunk) {
    return block.subspan(ChunkOffsetInBlock(chunk), ChunkDataSize(chunk));
}

// Report codes. Code 0x80 names both the request the system sends and the
// first chunk the adapter answers with; the direction tells them apart.
enum class ReportCode : std::uint8_t {
    UploadChunk = 0x00,  // 0x00 to 0x08: chunk k of an uploaded block is UploadChunk + k
    UploadAccepted = 0x0A,
    UploadBusy = 0x0F,
    DownloadRequest = 0x80,
    DownloadChunk = 0x80,  // 0x80 to 0x88: chunk k of a downloaded block is DownloadChunk + k
    DownloadBlockDone = 0x89,
    DownloadBusy = 0x8F,
};

constexpr std::uint8_t CodeByte(ReportCode code) {
    return static_cast<std::uint8_t>(code);
}
constexpr std::uint8_t UploadChunkCode(int chunk) {
    return static_cast<std::uint8_t>(CodeByte(ReportCode::UploadChunk) + chunk);
}
constexpr std::uint8_t DownloadChunkCode(int chunk) {
    return static_cast<std::uint8_t>(CodeByte(ReportCode::DownloadChunk) + chunk);
}

struct HidReport {
    std::array<std::uint8_t, kReportSize> bytes{};

    std::uint8_t Marker() const { return bytes[kMarkerOffset]; }
    std::uint8_t Code() const { return bytes[kCodeOffset]; }
    std::uint8_t ArgumentA() const { return bytes[kArgumentAOffset]; }
    std::uint8_t ArgumentB() const { return bytes[kArgumentBOffset]; }
    std::span<const std::uint8_t, kPayloadSize> Payload() const {
        return std::span<const std::uint8_t, kPayloadSize>(bytes.data() + kPayloadOffset, kPayloadSize);
    }
    std::span<std::uint8_t, kPayloadSize> Payload() { return std::span<std::uint8_t, kPayloadSize>(bytes.data() + kPayloadOffset, kPayloadSize); }
    // The checksum carried in A (low byte) and B (high byte).
    std::uint16_t CarriedChecksum() const { return static_cast<std::uint16_t>(bytes[kArgumentAOffset] | (bytes[kArgumentBOffset] << 8)); }

    friend bool operator==(const HidReport&, const HidReport&) = default;
};
static_assert(sizeof(HidReport) == kReportSize);

// The running 16-bit block checksum: `running` plus every byte of `bytes`
// as an unsigned value, modulo 65536.
std::uint16_t BlockChecksum(std::uint16_t running, std::span<const std::uint8_t> bytes);

// A zero-filled report with the marker, `code`, and the low 8 bits of
// `argumentA` and `argumentB` in A and B. The builders below start from it,
// and so does anything else that must speak the protocol, such as a stand-in
// adapter.
HidReport MakeReport(std::uint8_t code, int argumentA = 0, int argumentB = 0);

// Builders for every report the system sends. Each report is zero-filled
// before its fields are set; only the low 8 bits of page and block are sent.

// Upload chunk `chunk` (0 to 8) of a block. `chunkData` is the chunk's slice
// of the block (60 bytes, 32 for chunk 8). Chunk 0 carries page and block in
// A and B; chunks 1 to 8 carry `checksum`, the running sum including this
// chunk's data, low byte in A.
HidReport MakeUploadChunk(int chunk, int page, int block, std::uint16_t checksum, std::span<const std::uint8_t> chunkData);
HidReport MakeDownloadRequest(int page, int block);
HidReport MakeDownloadBlockDone(int page, int block);
