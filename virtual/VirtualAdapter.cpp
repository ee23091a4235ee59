/*
 * Implements the virtual adapter as one shared object that holds the pages, the faults and the log
 * of received reports under one mutex. It hands out connections, and each connection owns an
 * exchange state and a reply queue. A report written on a connection goes through Receive, which
 * runs the exchange under the adapter mutex. Only after releasing that mutex does it queue the
 * answers and call the callbacks, which run under their own mutex. Unplugging clears the plugged
 * flag once, fails every queue that is still alive and reports one log line. Connections made
 * after that get a queue that has already failed.
 */
#include "virtual/VirtualAdapter.h"

#include "virtual/AdapterExchange.h"
#include "virtual/ReplyQueue.h"
#include "virtual/VirtualHidDevice.h"

#include <algorithm>
#include <fstream>
#include <system_error>

// One host connection: its exchange state and the queue of reports on their
// way to the host. The adapter keeps only a weak reference to the queue, to
// fail it when it unplugs.
class VirtualAdapter::Connection : public VirtualConnection {
public:
    Connection(std::shared_ptr<VirtualAdapter> adapter, std::shared_ptr<ReplyQueue> replies) : adapter_(std::move(adapter)), replies_(std::move(replies)) {}

    ~Connection() override { Close(); }

    bool FromHost(const HidReport& report) override {
        // Checked first, so a closed connection refuses without taking the exchange mutex. An
        // unplugged adapter is refused inside Receive instead.
        if (replies_->Closed())
            return false;
        // Held across the whole exchange so that two writers on one
        // connection queue their answers in the order they were taken.
        std::lock_guard lock(exchangeMutex_);
        return adapter_->Receive(exchange_, *replies_, report);
    }

    // The queue alone decides between a report, a timeout, Failed and Closed.
    ReadStatus ToHost(HidReport& into, std::chrono::milliseconds timeout) override { return replies_->Pop(into, timeout); }

    void Close() override { replies_->Close(); }

private:
    const std::shared_ptr<VirtualAdapter> adapter_;
    // Owned only here; the adapter holds a weak reference. Once the connection is destroyed that
    // reference expires, and the next Connect prunes it.
    const std::shared_ptr<ReplyQueue> replies_;
    std::mutex exchangeMutex_;
    // Touched only with exchangeMutex_ held, so each connection's exchange advances one report at
    // a time.
    AdapterExchange exchange_;
};

namespace {

VmuImage BlankImage() {
    VmuImage image;
    image.fill(0xFF);
    return image;
}

// Accepts 0 to kPageCount - 1; both -1 and kPageCount are out.
bool ValidPage(int page) {
    return page >= 0 && page < kPageCount;
}

}  // namespace

// The pages sit behind a pointer, so LoadPages can replace the whole set with one move under the
// lock.
VirtualAdapter::VirtualAdapter() : pages_(std::make_unique<std::array<VmuImage, kPageCount>>()) {
    pages_->fill(BlankImage());
}

VirtualAdapter::~VirtualAdapter() = default;

std::shared_ptr<VirtualAdapter> VirtualAdapter::Create() {
    // The constructor is private so that every adapter is shared, as its
    // connections need; make_shared cannot reach it.
    return std::shared_ptr<VirtualAdapter>(new VirtualAdapter());
}

std::unique_ptr<VirtualConnection> VirtualAdapter::Connect() {
    auto replies = std::make_shared<ReplyQueue>();
    {
        std::lock_guard lock(mutex_);
        if (plugged_) {
            // Pruning on each connect keeps the list from growing with connections that are long
            // gone.
            std::erase_if(queues_, [](const std::weak_ptr<ReplyQueue>& queue) { return queue.expired(); });
            queues_.push_back(replies);
        } else {
            // A connection made after unplugging fails at once, with nothing readable; false is
            // the keepSentReports argument of ReplyQueue::Fail.
            replies->Fail(false);
        }
    }
    // shared_from_this needs the adapter to be owned by a shared_ptr, which Create guarantees.
    return std::make_unique<Connection>(shared_from_this(), std::move(replies));
}

HidDeviceHandle VirtualAdapter::OpenDevice() {
    return std::make_shared<VirtualHidDevice>(Connect());
}

void VirtualAdapter::SetFaults(const VirtualAdapterFaults& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
    // Clearing silent_ ends a silence begun by an earlier fault, even when the new faults are the
    // same.
    silent_ = false;
}

VmuImage VirtualAdapter::Page(int page) const {
    if (!ValidPage(page))
        return BlankImage();
    std::lock_guard lock(mutex_);
    return (*pages_)[static_cast<std::size_t>(page)];
}

void VirtualAdapter::SetPage(int page, const VmuImage& image) {
    if (!ValidPage(page))
        return;
    std::lock_guard lock(mutex_);
    (*pages_)[static_cast<std::size_t>(page)] = image;
}

bool VirtualAdapter::LoadPages(const std::filesystem::path& file) {
    std::error_code error;
    // A failed size query sets `error`, so it fails here too. Any size other than kPagesFileSize
    // is refused.
    if (std::filesystem::file_size(file, error) != kPagesFileSize || error)
        return false;
    // Reading goes into a fresh set, so a failure leaves the current pages as they were.
    auto loaded = std::make_unique<std::array<VmuImage, kPageCount>>();
    std::ifstream in(file, std::ios::binary);
    for (VmuImage& page : *loaded)
        in.read(reinterpret_cast<char*>(page.data()), static_cast<std::streamsize>(page.size()));
    // A short read sets failbit, and it stays set through the rest of the loop.
    if (!in)
        return false;
    std::lock_guard lock(mutex_);
    pages_ = std::move(loaded);
    return true;
}

bool VirtualAdapter::SavePages(const std::filesystem::path& file) const {
    // The pages are copied under mutex_ and written out without it, so exchanges are not held up
    // by disk I/O.
    std::lock_guard saveLock(saveMutex_);
    auto snapshot = std::make_unique<std::array<VmuImage, kPageCount>>();
    {
        std::lock_guard lock(mutex_);
        *snapshot = *pages_;
    }
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const VmuImage& page : *snapshot)
            out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
        // Flushing before the check makes a buffered write error show in the stream state; on
        // failure `file` is left untouched.
        out.flush();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

std::vector<ReceivedReport> VirtualAdapter::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void VirtualAdapter::ClearReceived() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

void VirtualAdapter::SetRecordReceived(bool record) {
    std::lock_guard lock(mutex_);
    recordReceived_ = record;
}

void VirtualAdapter::Unplug() {
    UnplugConnections(false);
}

bool VirtualAdapter::Plugged() const {
    std::lock_guard lock(mutex_);
    return plugged_;
}

void VirtualAdapter::SetOperationLog(std::function<void(const std::string&)> log) {
    std::lock_guard lock(callbackMutex_);
    log_ = std::move(log);
}

void VirtualAdapter::SetStoreObserver(std::function<void(int page, int block)> observer) {
    std::lock_guard lock(callbackMutex_);
    storeObserver_ = std::move(observer);
}

bool VirtualAdapter::Receive(AdapterExchange& exchange, ReplyQueue& replies, const HidReport& report) {
    ExchangeOutcome outcome;
    std::chrono::microseconds latency{0};
    {
        std::lock_guard lock(mutex_);
        if (!plugged_)
            return false;
        // Recorded before the exchange sees the report, so reports the exchange ignores are kept
        // as well.
        if (recordReceived_)
            received_.push_back(ReceivedReport{std::chrono::steady_clock::now(), report});
        outcome = exchange.OnReport(report, *pages_, faults_);
        // silent_ is adapter-wide: a silence begun by one connection also drops the replies of
        // every other connection.
        if (silent_)
            outcome.replies.clear();
        if (outcome.silence)
            silent_ = true;
        latency = faults_.latency;
    }
    // Queued outside the adapter mutex; answers on one connection still keep their order because
    // the caller holds exchangeMutex_.
    replies.Push(outcome.replies, latency);
    // Called after the adapter mutex is released, so the callbacks may call Page().
    Notify(outcome.log, outcome.stored);
    if (outcome.unplug)
        UnplugConnections(true);
    return true;
}

void VirtualAdapter::Notify(const std::vector<std::string>& lines, const std::vector<std::array<int, 2>>& stored) {
    // Skips the callback mutex entirely for reports that produce nothing to tell.
    if (lines.empty() && stored.empty())
        return;
    std::lock_guard lock(callbackMutex_);
    if (log_) {
        for (const std::string& line : lines)
            log_(line);
    }
    if (storeObserver_) {
        for (const auto& [page, block] : stored)
            storeObserver_(page, block);
    }
}

void VirtualAdapter::UnplugConnections(bool keepSentReports) {
    std::vector<std::weak_ptr<ReplyQueue>> queues;
    {
        std::lock_guard lock(mutex_);
        // A second unplug returns here, so the queues are failed and "unplugged" is logged only
        // once.
        if (!plugged_)
            return;
        plugged_ = false;
        // The list is taken out, so queues are failed and callbacks run without the adapter mutex
        // held.
        queues.swap(queues_);
    }
    for (const std::weak_ptr<ReplyQueue>& weak : queues) {
        if (std::shared_ptr<ReplyQueue> queue = weak.lock())
            queue->Fail(keepSentReports);
    }
    Notify({"unplugged"}, {});
}
