/*
 * Fakes a HID device: it either forwards to an inner device or answers reads from a queue of
 * scripted results, and in both cases it records writes and counts reads and closes. One mutex
 * guards all of this state. The condition variable wakes a read waiting on the script when a
 * result is queued or the device is closed or unplugged. Calls into the inner device are made
 * without the lock, so a blocked inner read cannot hold up Close or Unplug.
 */
#include "fakes/FakeHidDevice.h"

#include <utility>

FakeHidDevice::FakeHidDevice(std::string path, HidDeviceHandle inner) : path_(std::move(path)), inner_(std::move(inner)) {
}

bool FakeHidDevice::Write(const HidReport& report) {
    {
        std::lock_guard lock(mutex_);
        // The report is recorded before the closed check, so Writes() also lists writes that were
        // refused after Close or Unplug.
        writes_.push_back(report);
        if (closeCount_ > 0 || unplugged_)
            return false;
        if (!inner_)
            return writeResult_;
    }
    return inner_->Write(report);
}

ReadStatus FakeHidDevice::Read(HidReport& into, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    ++readCount_;
    if (inner_) {
        if (closeCount_ > 0)
            return ReadStatus::Closed;
        if (unplugged_)
            return ReadStatus::Failed;
        // The lock is dropped around the inner read so that Close and Unplug can take the mutex
        // meanwhile instead of waiting for that read to finish.
        lock.unlock();
        const ReadStatus status = inner_->Read(into, timeout);
        lock.lock();
        // Close and Unplug end the inner read too; report them as such.
        if (closeCount_ > 0)
            return ReadStatus::Closed;
        if (unplugged_)
            return ReadStatus::Failed;
        return status;
    }
    // The predicate covers spurious wake-ups and a result queued before the wait began. On timeout
    // it has been checked once more, so the checks below decide the answer.
    changed_.wait_for(lock, timeout, [this] { return closeCount_ > 0 || unplugged_ || !script_.empty(); });
    if (closeCount_ > 0)
        return ReadStatus::Closed;
    if (unplugged_)
        return ReadStatus::Failed;
    if (script_.empty())
        return ReadStatus::TimedOut;
    const ScriptedRead next = script_.front();
    script_.pop_front();
    if (next.status == ReadStatus::Received)
        into = next.report;
    return next.status;
}

void FakeHidDevice::Close() {
    {
        std::lock_guard lock(mutex_);
        // Counted rather than flagged, so a test can see repeated closes.
        ++closeCount_;
    }
    changed_.notify_all();
    if (inner_)
        inner_->Close();
}

void FakeHidDevice::QueueRead(const HidReport& report) {
    {
        std::lock_guard lock(mutex_);
        script_.push_back({ReadStatus::Received, report});
    }
    changed_.notify_all();
}

void FakeHidDevice::QueueReadStatus(ReadStatus status) {
    {
        std::lock_guard lock(mutex_);
        script_.push_back({status, HidReport{}});
    }
    changed_.notify_all();
}

void FakeHidDevice::SetWriteResult(bool accepted) {
    std::lock_guard lock(mutex_);
    writeResult_ = accepted;
}

void FakeHidDevice::Unplug() {
    {
        std::lock_guard lock(mutex_);
        unplugged_ = true;
    }
    changed_.notify_all();
    if (inner_)
        inner_->Close();
}

std::vector<HidReport> FakeHidDevice::Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

bool FakeHidDevice::Closed() const {
    return CloseCount() > 0;
}

int FakeHidDevice::CloseCount() const {
    std::lock_guard lock(mutex_);
    return closeCount_;
}

int FakeHidDevice::ReadCount() const {
    std::lock_guard lock(mutex_);
    return readCount_;
}
