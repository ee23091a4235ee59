#pragma once

// The virtual adapter: our stand-in for the hardware. It plays the adapter's
// side of the protocol for any number of connections at once, each with its
// own exchange state, over ten pages of 131072 bytes. It does not care how
// reports reach it: the in-process device and the socket server both feed
// it through VirtualConnection.
//
// Not product code: it serves the tests, the benchmarks and ./run.

#include "image/VmuImage.h"
#include "link/HidDevice.h"
#include "link/HidReport.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Where in an exchange a fault strikes. page -1 matches any page.
// `chunk` is 0 to 8 (the upload chunk just received, or the download chunk
// about to be sent); for upload verdict faults chunk is ignored.
struct FaultPoint {
    int page = -1;
    int block = 0;
    int chunk = 0;
};

struct VirtualAdapterFaults {
    // UploadBusy replies before every upload verdict.
    int busyBeforeVerdict = 0;
    // DownloadBusy reports before every download chunk.
    int busyBetweenChunks = 0;
    // The upload verdict or download chunk at this point goes out with
    // `foreignMarker` in byte 1.
    std::optional<FaultPoint> foreignMarkerAt;
    std::uint8_t foreignMarker = 0x00;
    // The upload verdict or download chunk at this point goes out with
    // `foreignCode` in byte 2.
    std::optional<FaultPoint> foreignCodeAt;
    std::uint8_t foreignCode = 0x0B;
    // The download chunk at this point has payload byte `damagedByte`
    // (0 to 59) changed after its checksum was computed.
    std::optional<FaultPoint> damageAt;
    int damagedByte = 0;
    // From this point on nothing more is sent (the adapter goes silent).
    std::optional<FaultPoint> silenceFrom;
    // At this point the adapter unplugs: every connection fails.
    std::optional<FaultPoint> disconnectAt;
    // Delay before each report the adapter sends becomes readable.
    std::chrono::microseconds latency{0};
};

struct ReceivedReport {
    std::chrono::steady_clock::time_point at;
    HidReport report;  // 65 bytes, report ID first
};

class VirtualConnection;

class VirtualAdapter : public std::enable_shared_from_this<VirtualAdapter> {
public:
    static std::shared_ptr<VirtualAdapter> Create();

    // A new connection with its own exchange state.
    std::unique_ptr<VirtualConnection> Connect();
    // An in-process HidDevice over a new connection.
    HidDeviceHandle OpenDevice();

    void SetFaults(const VirtualAdapterFaults& faults);

    VmuImage Page(int page) const;
    void SetPage(int page, const VmuImage& image);
    // All ten pages, one after the other (10 * 131072 bytes).
    bool LoadPages(const std::filesystem::path& file);
    bool SavePages(const std::filesystem::path& file) const;

    // Every report received from the host, in order, with its time.
    std::vector<ReceivedReport> Received() const;
    void ClearReceived();

    // Unplugs: every connection's reads and writes fail from now on, and
    // new connections fail at once.
    void Unplug();
    bool Plugged() const;

    // Called with one line for each operation the adapter sees (a block
    // uploaded, a block downloaded, a fault applied); for the command-line
    // server's output.
    void SetOperationLog(std::function<void(const std::string&)> log);

    // (Private state is the engine's own.)
};

// One host connection to a virtual adapter. Thread-safe: one thread may
// write while another waits for a report.
class VirtualConnection {
public:
    virtual ~VirtualConnection() = default;
    // A report written by the host, 65 bytes, report ID first. False when
    // the adapter is unplugged or the connection closed.
    virtual bool FromHost(const HidReport& report) = 0;
    // Waits at most `timeout` for the next report to the host. Failed once
    // the adapter is unplugged, Closed once Close() was called.
    virtual ReadStatus ToHost(HidReport& into, std::chrono::milliseconds timeout) = 0;
    virtual void Close() = 0;
};
