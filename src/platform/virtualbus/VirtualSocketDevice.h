#pragma once

// A connection to a virtual adapter's socket, as a HidDevice. Every message
// on the socket, in both directions, is the 64 data bytes of one report; the
// report ID (always 0) does not travel.

#include "link/HidDevice.h"
#include "platform/posix/FileDescriptor.h"

#include <atomic>
#include <chrono>
#include <filesystem>

class VirtualSocketDevice final : public HidDevice {
public:
    // Connects to the listening socket at `socketPath`. Null when nothing
    // listens there or the connection cannot be made.
    static HidDeviceHandle Connect(const std::filesystem::path& socketPath);

    // How long Write waits for room in the socket before it gives up.
    static constexpr std::chrono::milliseconds kWriteTimeout{1000};

    VirtualSocketDevice(FileDescriptor socket, FileDescriptor wake);

    bool Write(const HidReport& report) override;
    ReadStatus Read(HidReport& into, std::chrono::milliseconds timeout) override;
    void Close() override;

private:
    // Waits until the socket has `events` ready, `deadline` passes or
    // Close() is called.
    enum class Wait { Ready, TimedOut, Failed, Closed };
    Wait WaitFor(short events, std::chrono::steady_clock::time_point deadline) const;

    FileDescriptor socket_;
    FileDescriptor wake_;  // an eventfd that Close() makes readable for good
    std::atomic<bool> closed_{false};
};
