// Measures FindAdapter over the virtual-adapter bus with 32 adapters
// plugged in, all with the adapter's IDs, so every scan lists, opens and
// closes all of them. Prints the figures; it is not a test.

#include "link/FindAdapter.h"
#include "platform/posix/FileDescriptor.h"
#include "platform/virtualbus/UnixSocket.h"
#include "platform/virtualbus/VirtualAdapterName.h"
#include "platform/virtualbus/VirtualSocketBus.h"
#include "support/TemporaryDirectory.h"

#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kAdapters = 32;
constexpr int kScans = 200;

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

// A listening socket published as a virtual adapter (bound under a dot name,
// renamed into place). Connections are accepted and dropped by Drain().
FileDescriptor Publish(const std::filesystem::path& folder, const std::string& fileName) {
    std::string error;
    FileDescriptor listener = PublishSeqPacketSocket(folder, fileName, 1024, SOCK_NONBLOCK, &error);
    if (!listener) {
        std::fprintf(stderr, "publish: %s\n", error.c_str());
        std::exit(1);
    }
    return listener;
}

// Accepts and closes every pending connection, so the backlogs never fill.
void Drain(const std::vector<FileDescriptor>& listeners) {
    for (const FileDescriptor& listener : listeners) {
        while (true) {
            FileDescriptor connection(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!connection)
                break;
        }
    }
}

struct Figures {
    double median, min, max;
};

Figures Summarise(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.front(), samples.back()};
}

void Print(const char* what, const Figures& figures) {
    std::printf("%-28s median %9.1f us   min %9.1f us   max %9.1f us\n", what, figures.median, figures.min, figures.max);
}

}  // namespace

int main() {
    const TemporaryDirectory temporaryFolder("pavlune-bench");
    if (temporaryFolder.Path().empty()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const std::filesystem::path& root = temporaryFolder.Path();
    const std::filesystem::path folder = root / "adapters";
    int status = 0;
    {
        VirtualSocketBus bus(folder);
        std::vector<FileDescriptor> listeners;
        for (int i = 0; i < kAdapters; ++i)
            listeners.push_back(Publish(folder, VirtualAdapterFileName(kAdapterVendorId, kAdapterProductId, "bench" + std::to_string(i))));

        std::vector<double> enumerate;
        std::vector<double> find;
        for (int scan = 0; scan < kScans; ++scan) {
            auto start = Clock::now();
            const auto listed = bus.Enumerate();
            enumerate.push_back(Micros(Clock::now() - start).count());

            start = Clock::now();
            HidDeviceHandle found = FindAdapter(bus);
            find.push_back(Micros(Clock::now() - start).count());
            if (listed.size() != kAdapters || !found) {
                std::fprintf(stderr, "scan %d: %zu adapters listed, %s\n", scan, listed.size(), found ? "found" : "none found");
                status = 1;
                break;
            }
            found.reset();
            Drain(listeners);
        }
        if (status == 0) {
            std::printf("bench_find_adapter: %d virtual adapters, %d scans\n", kAdapters, kScans);
            Print("Enumerate", Summarise(enumerate));
            Print("FindAdapter (32 opens)", Summarise(find));
        }
    }
    return status;
}
