#pragma once

// The virtual adapter: our stand-in for the hardware. It plays the adapter's
// side of the protocol for any number of connections at once, each with its
// own exchange state, over ten pages of 131072 bytes. It does not care how
// reports reach it: the in-process device and the socket server both feed
// it through VirtualConnection.
//
// Not product code: it serves the tests, the benchmarks and ./run.
//
// What it does with the host's reports:
// - Upload: chunks 0x00 to 0x08 of a block, in order. Chunk 0 names the page
//   (byte 3) and the block (byte 4). On chunk 8 the adapter sums the 512
//   bytes itself; when the sum equals the one chunk 8 carries and the page
//   exists, it stores the block and answers UploadAccepted, otherwise
//   kVirtualUploadRejected. A chunk out of order rejects the block at once;
//   the chunks after it, up to chunk 8, are then ignored. A chunk 0 in the
//   middle of a block drops the unfinished block without a reply and starts
//   the new one (a host only does that after giving up on the old block).
// - Download: a DownloadRequest (page, block) is answered with the nine
//   DownloadChunk reports 0x80 to 0x88, carrying the running checksum in
//   bytes 3-4 of chunks 1 to 8 and page and block in those of chunk 0. The
//   adapter then expects DownloadBlockDone for that block; a request that
//   comes before it is served anyway and noted in the log. A request for a
//   page beyond 9 is answered with one kVirtualDownloadRefused report.
// - Anything else (no marker, an unknown code) is recorded, logged and
//   otherwise ignored.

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

// The codes the virtual adapter answers with where the real adapter's own
// refusal is unknown. Both are codes the host does not expect, so the host
// takes them as a rejection or a read error.
constexpr std::uint8_t kVirtualUploadRejected = 0x0E;   // bad checksum, chunks out of order, no such page
constexpr std::uint8_t kVirtualDownloadRefused = 0x8E;  // download request for a page beyond 9

// The pages file: all ten pages, one after the other.
constexpr std::uintmax_t kPagesFileSize = static_cast<std::uintmax_t>(kImageSize) * kPageCount;

// Where in an exchange a fault strikes. page -1 matches any page.
// `chunk` is 0 to 8 (the upload chunk just received, or the download chunk
// about to be sent); for upload verdict faults chunk is ignored.
struct FaultPoint {
    int page = -1;
    int block = 0;
    int chunk = 0;

    friend bool operator==(const FaultPoint&, const FaultPoint&) = default;
};

// Faults strike every time their point is reached, until SetFaults() is
// called again.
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
    // From this point on nothing more is sent (the adapter goes silent):
    // not the download chunk at the point, nor anything after it, on any
    // connection. The adapter still takes reports and stores blocks.
    std::optional<FaultPoint> silenceFrom;
    // At this point the adapter unplugs: every connection fails. Reports
    // already sent before the point (the download chunks before it) can
    // still be read; after them reads fail.
    std::optional<FaultPoint> disconnectAt;
    // Delay before each report the adapter sends becomes readable, counted
    // from the moment the report before it became readable (or from its
    // cause, when nothing is pending): a block of nine chunks takes nine
    // times the latency, as it would over a slow device.
    std::chrono::microseconds latency{0};

    friend bool operator==(const VirtualAdapterFaults&, const VirtualAdapterFaults&) = default;
};

struct ReceivedReport {
    std::chrono::steady_clock::time_point at;
    HidReport report;  // 65 bytes, report ID first
};

class VirtualConnection;
class AdapterExchange;
class ReplyQueue;

class VirtualAdapter : public std::enable_shared_from_this<VirtualAdapter> {
public:
    // All ten pages start as 0xFF bytes.
    static std::shared_ptr<VirtualAdapter> Create();
    ~VirtualAdapter();
    VirtualAdapter(const VirtualAdapter&) = delete;
    VirtualAdapter& operator=(const VirtualAdapter&) = delete;

    // A new connection with its own exchange state. It keeps the adapter
    // alive. After Unplug() it fails at once.
    std::unique_ptr<VirtualConnection> Connect();
    // An in-process HidDevice over a new connection.
    HidDeviceHandle OpenDevice();

    // Replaces the faults and ends a silence that a fault began.
    void SetFaults(const VirtualAdapterFaults& faults);

    // A page beyond 0 to 9 reads as all 0xFF and is never written.
    VmuImage Page(int page) const;
    void SetPage(int page, const VmuImage& image);
    // All ten pages, one after the other (10 * 131072 bytes). LoadPages
    // fails, changing nothing, unless the file holds exactly that many
    // bytes. SavePages writes a temporary file beside `file` and renames it
    // into place, so `file` always holds a whole set of pages.
    bool LoadPages(const std::filesystem::path& file);
    bool SavePages(const std::filesystem::path& file) const;

    // Every report received from the host, in order, with its time.
    std::vector<ReceivedReport> Received() const;
    void ClearReceived();
    // Whether received reports are kept for Received() (they are by
    // default). A long-running server turns this off.
    void SetRecordReceived(bool record);

    // Unplugs: every connection's reads and writes fail from now on, and
    // new connections fail at once. Reports waiting to be read are lost.
    // There is no replugging: a new adapter stands for a new device.
    void Unplug();
    bool Plugged() const;

    // Called with one line for each operation the adapter sees (a block
    // uploaded, a block downloaded, a fault applied); for the command-line
    // server's output. Calls never overlap; they run on the thread of the
    // connection that caused them, after the adapter has let go of its
    // locks, so the callback may read pages but must not set callbacks.
    void SetOperationLog(std::function<void(const std::string&)> log);
    // Called after a block has been stored by an upload, under the same
    // rules as the operation log.
    void SetStoreObserver(std::function<void(int page, int block)> observer);

private:
    class Connection;

    VirtualAdapter();

    // Runs one report from the host through a connection's exchange and
    // queues the answers. False when the adapter is unplugged.
    bool Receive(AdapterExchange& exchange, ReplyQueue& replies, const HidReport& report);
    // Hands log lines and stored blocks to the callbacks.
    void Notify(const std::vector<std::string>& lines, const std::vector<std::array<int, 2>>& stored);
    // Fails every connection; `keepSentReports` as in ReplyQueue::Fail.
    void UnplugConnections(bool keepSentReports);

    mutable std::mutex mutex_;  // guards everything below up to callbackMutex_
    std::unique_ptr<std::array<VmuImage, kPageCount>> pages_;
    VirtualAdapterFaults faults_;
    bool silent_ = false;
    bool plugged_ = true;
    bool recordReceived_ = true;
    std::vector<ReceivedReport> received_;
    std::vector<std::weak_ptr<ReplyQueue>> queues_;

    // Serialises the callbacks and guards them.
    std::mutex callbackMutex_;
    std::function<void(const std::string&)> log_;
    std::function<void(int, int)> storeObserver_;

    // Keeps two saves from writing the same temporary file.
    mutable std::mutex saveMutex_;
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
    // the adapter is unplugged, Closed once Close() was called (Closed wins
    // when both hold). A wait is woken at once by Close() and Unplug().
    virtual ReadStatus ToHost(HidReport& into, std::chrono::milliseconds timeout) = 0;
    // Safe from any thread and more than once.
    virtual void Close() = 0;
};
