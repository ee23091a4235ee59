#pragma once

// The bus of virtual adapters: listening SOCK_SEQPACKET sockets in one
// private folder (see VirtualBusDirectory.h), named as VirtualAdapterName.h
// describes. An adapter is present while its socket file exists; opening it
// connects to the socket; plugging and unplugging are the file appearing in
// the folder and leaving it, which inotify reports.

#include "link/HidBus.h"

#include <filesystem>

class VirtualSocketBus final : public HidBus {
public:
    // Uses `directory`, creating it (mode 0700, parents too) when missing.
    // The folder is ignored, with no adapters listed and no events, while it
    // is not private to the current user.
    explicit VirtualSocketBus(std::filesystem::path directory);

    const std::filesystem::path& Directory() const { return directory_; }

    // Every virtual adapter present, sorted by file name. The path of each
    // is the socket's full path.
    std::vector<HidInterfaceInfo> Enumerate() override;
    HidDeviceHandle Open(const HidInterfaceInfo& interface) override;
    // Null when the folder is not private or cannot be watched.
    std::unique_ptr<DeviceEventRegistration> RegisterForEvents(WindowThreadPost post, std::function<void(std::uint32_t event)> onEvent) override;

private:
    std::filesystem::path directory_;
};
