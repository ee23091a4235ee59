#include "virtual/VirtualHidDevice.h"

// The connection already keeps the device contract: its reads wait on a
// condition variable that Close() wakes at once, and after Close() reads
// return Closed and writes false.

VirtualHidDevice::VirtualHidDevice(std::unique_ptr<VirtualConnection> connection) : connection_(std::move(connection)) {
}

bool VirtualHidDevice::Write(const HidReport& report) {
    return connection_->FromHost(report);
}

ReadStatus VirtualHidDevice::Read(HidReport& into, std::chrono::milliseconds timeout) {
    return connection_->ToHost(into, timeout);
}

void VirtualHidDevice::Close() {
    connection_->Close();
}
