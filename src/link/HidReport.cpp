/*
 * Builds the reports the system sends and computes the running block checksum. Every builder
 * starts from MakeReport's zero-filled frame.
 */
#include "link/HidReport.h"

#include <algorithm>

std::uint16_t BlockChecksum(std::uint16_t running, std::span<const std::uint8_t> bytes) {
    // The sum is kept in an unsigned int and truncated only at the end, which gives the same
    // result as adding modulo 65536: running 0xFFFF plus byte 2 gives 0x0001.
    unsigned sum = running;
    for (std::uint8_t byte : bytes)
        sum += byte;
    return static_cast<std::uint16_t>(sum);
}

HidReport MakeReport(std::uint8_t code, int argumentA, int argumentB) {
    HidReport report;  // zero-filled
    report.bytes[kMarkerOffset] = kReportMarker;
    report.bytes[kCodeOffset] = code;
    report.bytes[kArgumentAOffset] = static_cast<std::uint8_t>(argumentA & 0xFF);
    report.bytes[kArgumentBOffset] = static_cast<std::uint8_t>(argumentB & 0xFF);
    return report;
}

HidReport MakeUploadChunk(int chunk, int page, int block, std::uint16_t checksum, std::span<const std::uint8_t> chunkData) {
    HidReport report = chunk == 0 ? MakeReport(UploadChunkCode(0), page, block) : MakeReport(UploadChunkCode(chunk), checksum & 0xFF, checksum >> 8);
    // At most 60 bytes are copied, so the 32-byte last chunk leaves the rest of the payload zero.
    std::copy_n(chunkData.begin(), std::min(chunkData.size(), kPayloadSize), report.Payload().begin());
    return report;
}

HidReport MakeDownloadRequest(int page, int block) {
    return MakeReport(CodeByte(ReportCode::DownloadRequest), page, block);
}

HidReport MakeDownloadBlockDone(int page, int block) {
    return MakeReport(CodeByte(ReportCode::DownloadBlockDone), page, block);
}
