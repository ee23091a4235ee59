#pragma once

// Stand-ins the operations' tests put between the product and the virtual
// adapter or the disk, to bring about what the adapter and the disk rarely
// do on their own.

#include "link/HidDevice.h"
#include "transfer/ImageFiles.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

// Extra reports that reach the host in front of the adapter's own, queued
// when the host writes a chosen report.
struct Injection {
    std::uint8_t afterCode = 0;  // the host's report: its code and its byte 4 (the block)
    int afterBlock = 0;
    HidReport report;  // what the host then reads, `count` times, before anything else
    int count = 0;     // kForever: from then on the host reads nothing else
};
constexpr int kForever = -1;

class InjectingDevice final : public HidDevice {
public:
    InjectingDevice(HidDeviceHandle inner, std::vector<Injection> plan);

    bool Write(const HidReport& report) override;
    ReadStatus Read(HidReport& into, std::chrono::milliseconds timeout) override;
    void Close() override;

private:
    const HidDeviceHandle inner_;
    std::mutex mutex_;
    std::vector<Injection> plan_;
    std::deque<HidReport> pending_;
    std::optional<HidReport> forever_;
};

// Image files that fail where a test says, around real ones.
class FaultyImageFiles final : public ImageFiles {
public:
    explicit FaultyImageFiles(ImageFiles& inner) : inner_(inner) {}

    // Set before the operation starts; read by it (and by the Save worker).
    std::optional<ImageReadProblem> readProblem;  // every read reports this
    std::optional<std::size_t> noSpaceAtByte;     // writes stop here, as on a full disk
    bool commitFails = false;                     // the last step fails, after the new file is complete

    ImageRead ReadImage(const std::string& path) override;
    std::unique_ptr<OutputFile> CreateOutput(const std::string& path) override;

private:
    ImageFiles& inner_;
};
