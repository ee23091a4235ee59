// Measures full-page Load, Save and Initial against the virtual adapter with
// no latency: in process, and over the virtual-adapter socket bus with the
// adapter served from this process. Prints median wall time, CPU time and,
// for Load and Initial, the ratio to the protocol's own pause floor
// (256 x 8 x 2 ms and 180 x 8 x 2 ms). Save is timed from its first request
// to its last acknowledgement, as the adapter received them. Last, the CPU
// a Save spends while the adapter is silent. It is not a test.

#include "image/FormatTemplate.h"
#include "link/AdapterIds.h"
#include "platform/posix/PosixImageFiles.h"
#include "platform/posix/PreciseTiming.h"
#include "platform/virtualbus/VirtualSocketBus.h"
#include "support/TemporaryDirectory.h"
#include "transfer/Operations.h"
#include "transfer/TransferState.h"
#include "virtual/VirtualAdapter.h"
#include "virtual/VirtualAdapterServer.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;
using namespace std::chrono_literals;

// Five runs per figure, so Median takes the third of the five sorted samples.
constexpr int kRuns = 5;
constexpr double kLoadFloor = 256 * 8 * 0.002;     // 4.096 s of pauses
constexpr double kInitialFloor = 180 * 8 * 0.002;  // 2.88 s of pauses

// Sums user and system time of the whole process, so the figure includes every thread of this
// process, not only the caller.
double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A window that shows nothing: it runs posted calls and due timers on the
// thread that calls RunUntilBox(), and remembers the boxes.
class BenchWindow final : public TransferWindow {
public:
    void LockControls() override {}
    void UnlockControls() override {}
    void SetProgress(int) override {}
    void ShowProgress(bool) override {}
    void ShowStatus(bool) override {}
    void SetStatusText(std::string_view) override {}
    int SelectedPage() override { return page; }
    // Pumping runs queued posted calls on the calling thread; due timers are run only by
    // RunUntilBox.
    void PumpMessages() override { RunPosted(); }
    std::optional<std::string> ExecutableFolder() override { return std::nullopt; }
    // Both file prompts ignore their title and default and return the public path field, so path
    // must be set before any operation that asks for a file.
    std::optional<std::string> AskOpenFile(std::string_view, const std::optional<std::string>&) override { return path; }
    std::optional<std::string> AskSaveFile(std::string_view, const std::optional<std::string>&) override { return path; }
    // Either kind of message only records its text as the last box, replacing any earlier one;
    // RunOnce expects that text to be Finish.
    void ShowOwnedMessage(std::string_view text) override { Box(text); }
    void ShowUnownedMessage(std::string_view text, std::optional<std::string_view>, MessageIcon) override { Box(text); }
    std::string WindowTitle() override { return "bench"; }

    // Queues under the lock and notifies after releasing it, so a post from any thread wakes
    // RunUntilBox's wait.
    void PostToWindowThread(std::function<void()> call) override {
        {
            std::lock_guard lock(mutex_);
            posted_.push_back(std::move(call));
        }
        changed_.notify_all();
    }
    // Ids come from a counter starting at 1 and are never reused, so CancelTimer on a fired or
    // unknown id erases nothing.
    TimerId StartOneShotTimer(std::chrono::milliseconds delay, std::function<void()> call) override {
        std::lock_guard lock(mutex_);
        timers_[++lastTimer_] = {Clock::now() + delay, std::move(call)};
        return lastTimer_;
    }
    void CancelTimer(TimerId timer) override {
        std::lock_guard lock(mutex_);
        timers_.erase(timer);
    }

    // Runs posted calls and timers until a box has been shown or `limit` passed.
    bool RunUntilBox(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            // Posted calls and due timers run before the box check, so a box they show is seen in
            // the same pass.
            RunPosted();
            RunDueTimers();
            std::unique_lock lock(mutex_);
            if (!lastBox_.empty())
                return true;
            // Sleeps until the deadline or the earliest pending timer, whichever is sooner, and a
            // post wakes it early; with a 60 s limit and a timer due in 50 ms, it wakes after
            // about 50 ms to run that timer.
            auto wake = deadline;
            for (const auto& [id, timer] : timers_)
                wake = std::min(wake, timer.due);
            // The deadline is checked after the box, so a box shown in the last pass still counts
            // as success.
            if (Clock::now() >= deadline)
                return false;
            changed_.wait_until(lock, wake, [this] { return !posted_.empty(); });
        }
    }
    // Empties the last box as it reads it, so each RunOnce sees only the box of its own run.
    std::string TakeBox() {
        std::lock_guard lock(mutex_);
        return std::exchange(lastBox_, std::string());
    }

    int page = 0;
    std::optional<std::string> path;

private:
    struct Timer {
        Clock::time_point due;
        std::function<void()> call;
    };

    void Box(std::string_view text) {
        std::lock_guard lock(mutex_);
        lastBox_ = text;
    }
    // Pops one call at a time under the lock and runs it unlocked, so a call may post further
    // calls, which this loop then also runs, without blocking on mutex_.
    void RunPosted() {
        for (;;) {
            std::function<void()> call;
            {
                std::lock_guard lock(mutex_);
                if (posted_.empty())
                    return;
                call = std::move(posted_.front());
                posted_.pop_front();
            }
            call();
        }
    }
    void RunDueTimers() {
        for (;;) {
            std::function<void()> call;
            {
                std::lock_guard lock(mutex_);
                // Picks the due timer with the smallest id, not the one due earliest; it is moved
                // out and erased before it runs, so a call that starts or cancels timers cannot
                // disturb this search.
                auto due = std::find_if(timers_.begin(), timers_.end(), [](const auto& entry) { return entry.second.due <= Clock::now(); });
                if (due == timers_.end())
                    return;
                call = std::move(due->second.call);
                timers_.erase(due);
            }
            call();
        }
    }

    // Guards the posted queue, the timers and the last box; changed_ is notified only by
    // PostToWindowThread.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> posted_;
    std::map<TimerId, Timer> timers_;
    TimerId lastTimer_ = 0;
    std::string lastBox_;
};

// One adapter, in this process, with the adapter's IDs.
class InProcessBus final : public HidBus {
public:
    explicit InProcessBus(std::shared_ptr<VirtualAdapter> adapter) : adapter_(std::move(adapter)) {}
    // Always lists exactly one interface, and Open ignores which interface it is given.
    std::vector<HidInterfaceInfo> Enumerate() override { return {{kAdapterVendorId, kAdapterProductId, "in-process"}}; }
    HidDeviceHandle Open(const HidInterfaceInfo&) override { return adapter_->OpenDevice(); }
    // Returns no registration, so operations on this bus receive no device events.
    std::unique_ptr<DeviceEventRegistration> RegisterForEvents(WindowThreadPost, std::function<void(std::uint32_t)>) override { return nullptr; }

private:
    std::shared_ptr<VirtualAdapter> adapter_;
};

struct Sample {
    double wall = 0;  // seconds
    double cpu = 0;   // seconds
};

// Takes the element at size / 2 of a sorted copy: the middle of an odd count, the upper middle of
// an even one; values must not be empty.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Rig {
    std::shared_ptr<VirtualAdapter> adapter;
    // A reference: the bus must outlive the rig, as in main, where each bus is declared before its
    // rig in the same block.
    HidBus& bus;
    std::filesystem::path folder;
};

// Runs `operation` once on a fresh state and returns its figures; exits
// when the operation does not end with "Finish".
Sample RunOnce(Rig& rig, const std::function<void(TransferContext&)>& operation, BenchWindow& window, PosixImageFiles& files, TransferTiming timing,
               bool awaitCompletion) {
    // A fresh TransferState per run, so nothing carries over between runs; the window, files and
    // bus are shared.
    TransferState state;
    TransferContext context{state, window, rig.bus, std::move(timing), files};
    // Clearing the adapter's record here makes Received() afterwards hold only this run's reports,
    // which BenchBus uses for its Save figure.
    rig.adapter->ClearReceived();
    const double cpuStart = CpuSeconds();
    const auto start = Clock::now();
    operation(context);
    // With awaitCompletion false the operation must have shown its box before it returns; with
    // true, posted calls and timers are run for up to 60 s until a box appears.
    if (awaitCompletion && !window.RunUntilBox(60s)) {
        std::fprintf(stderr, "no outcome within 60 s\n");
        std::exit(1);
    }
    // Wall and CPU are taken before the box check, so any time spent waiting in RunUntilBox counts
    // in the sample.
    const Sample sample{Seconds(Clock::now() - start).count(), CpuSeconds() - cpuStart};
    if (const std::string box = window.TakeBox(); box != "Finish") {
        std::fprintf(stderr, "the run ended with \"%s\"\n", box.c_str());
        std::exit(1);
    }
    return sample;
}

void BenchBus(const char* busName, Rig& rig) {
    PosixImageFiles files;
    BenchWindow window;
    // The test image goes into the rig's folder, where BenchPlainPauses later reads it, so that
    // function must run after this one on the same rig.
    const std::string image = (rig.folder / "image.dcm").string();
    {
        std::ofstream out(image, std::ios::binary);
        // kImageSize bytes of i * 13 truncated to a byte, a pattern that repeats every 256 bytes.
        std::vector<char> bytes(kImageSize);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 13);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    std::vector<double> wall, cpu;
    window.path = image;
    for (int run = 0; run < kRuns; ++run) {
        const Sample s = RunOnce(rig, LoadFromPc, window, files, PreciseTransferTiming(), false);
        wall.push_back(s.wall);
        cpu.push_back(s.cpu);
    }
    // The ratio is median wall over the pause floor: 4.3 s of wall time gives 4.3 / 4.096, about
    // 1.05.
    std::printf("%-11s Load     median wall %7.3f s  cpu %6.3f s (%4.1f %% of wall)  ratio to the 4.096 s floor %.4f\n", busName, Median(wall), Median(cpu),
                100 * Median(cpu) / Median(wall), Median(wall) / kLoadFloor);

    wall.clear();
    cpu.clear();
    for (int run = 0; run < kRuns; ++run) {
        const Sample s = RunOnce(rig, InitialFormat, window, files, PreciseTransferTiming(), false);
        wall.push_back(s.wall);
        cpu.push_back(s.cpu);
    }
    std::printf("%-11s Initial  median wall %7.3f s  cpu %6.3f s (%4.1f %% of wall)  ratio to the 2.88 s floor %.4f\n", busName, Median(wall), Median(cpu),
                100 * Median(cpu) / Median(wall), Median(wall) / kInitialFloor);

    std::vector<double> exchange;
    wall.clear();
    cpu.clear();
    // Save writes to its own file, so the Load image stays intact for later runs.
    window.path = (rig.folder / "saved.vmu").string();
    for (int run = 0; run < kRuns; ++run) {
        const Sample s = RunOnce(rig, SaveToPc, window, files, PreciseTransferTiming(), true);
        const std::vector<ReceivedReport> received = rig.adapter->Received();
        // The time between the first and the last report the adapter recorded during this run.
        exchange.push_back(Seconds(received.back().at - received.front().at).count());
        wall.push_back(s.wall);
        cpu.push_back(s.cpu);
    }
    std::printf("%-11s Save     first request to last acknowledgement median %6.1f ms  (whole command with the 50 ms completion %6.1f ms, cpu %5.1f ms)\n",
                busName, 1000 * Median(exchange), 1000 * Median(wall), 1000 * Median(cpu));
}

// Load with the plain pauses of TransferTiming::Real(), for comparison:
// their oversleep is what the precise pauses save.
void BenchPlainPauses(Rig& rig) {
    PosixImageFiles files;
    BenchWindow window;
    // Reuses the image BenchBus wrote into the same folder.
    window.path = (rig.folder / "image.dcm").string();
    std::vector<double> wall;
    for (int run = 0; run < kRuns; ++run)
        wall.push_back(RunOnce(rig, LoadFromPc, window, files, TransferTiming::Real(), false).wall);
    std::printf("%-11s Load with plain sleep_for pauses: median wall %7.3f s, ratio %.4f\n", "in-process", Median(wall), Median(wall) / kLoadFloor);
}

// A Save whose adapter says nothing: the worker waits in its reads. The CPU
// spent over two seconds of that wait is what an idle worker costs.
void BenchSilence(Rig& rig) {
    PosixImageFiles files;
    BenchWindow window;
    window.path = (rig.folder / "silent.vmu").string();
    VirtualAdapterFaults faults;
    faults.silenceFrom = FaultPoint{-1, 0, 0};
    rig.adapter->SetFaults(faults);
    TransferState state;
    TransferTiming timing = TransferTiming::Real();
    // Ten seconds is well beyond the roughly 2.3 s this function waits before StopSave, so the
    // silence bound cannot end the Save during the measurement.
    timing.bounds.silence = 10s;
    TransferContext context{state, window, rig.bus, timing, files};
    SaveToPc(context);
    // The 300 ms let the Save get under way before the CPU count starts.
    std::this_thread::sleep_for(300ms);
    const double cpuStart = CpuSeconds();
    std::this_thread::sleep_for(2s);
    const double cpu = CpuSeconds() - cpuStart;
    const auto stopStart = Clock::now();
    StopSave(context);
    std::printf("silent adapter: cpu over 2 s of waiting %.2f ms; closing stopped the worker in %.1f ms\n", 1000 * cpu,
                1000 * Seconds(Clock::now() - stopStart).count());
    // Clears the fault, so the adapter answers again for anything that follows on this rig.
    rig.adapter->SetFaults({});
}

}  // namespace

int main() {
    const TemporaryDirectory temporaryFolder("pavlune-bench");
    if (temporaryFolder.Path().empty()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const std::filesystem::path& root = temporaryFolder.Path();
    std::printf("bench_transfers: %d runs each, zero adapter latency, real pauses\n", kRuns);
    {
        auto adapter = VirtualAdapter::Create();
        // Only this adapter records what it receives, for the Save figure of the in-process run.
        adapter->SetRecordReceived(true);
        InProcessBus bus(adapter);
        Rig rig{adapter, bus, root};
        BenchBus("in-process", rig);
        BenchPlainPauses(rig);
        BenchSilence(rig);
    }
    {
        auto adapter = VirtualAdapter::Create();
        const std::filesystem::path adapters = root / "adapters";
        std::string error;
        // Serves the adapter as a socket under root/adapters with the adapter's IDs; the bus below
        // enumerates that same folder.
        auto server = VirtualAdapterServer::Start(adapter, adapters, kAdapterVendorId, kAdapterProductId, "bench", {}, &error);
        if (!server) {
            std::fprintf(stderr, "no virtual adapter server: %s\n", error.c_str());
            return 1;
        }
        VirtualSocketBus bus(adapters);
        Rig rig{adapter, bus, root};
        BenchBus("socket bus", rig);
    }
    return 0;
}
