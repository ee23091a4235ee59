/*
 * Wraps a HID device and an image-file source so that tests can make them misbehave on cue.
 * InjectingDevice watches each report the host writes. When one matches an Injection's code and
 * block, it queues that injection's report for the following reads, or fixes one report to be
 * returned on every read, and only then passes the write through. Reads come from the fixed report
 * first, then the queue, and reach the wrapped device only when both are empty. FaultyImageFiles
 * substitutes a read problem, or wraps each output in NoSpaceOutput to cut writes at a byte limit
 * or to fail the commit.
 */
#include "TestDoubles.h"

#include <algorithm>
#include <utility>

InjectingDevice::InjectingDevice(HidDeviceHandle inner, std::vector<Injection> plan) : inner_(std::move(inner)), plan_(std::move(plan)) {
}

bool InjectingDevice::Write(const HidReport& report) {
    {
        std::lock_guard lock(mutex_);
        for (Injection& injection : plan_) {
            // A count of 0 marks an injection as spent or never armed, so each one fires at most
            // once; afterBlock is compared with ArgumentB.
            if (injection.count != 0 && report.Code() == injection.afterCode && report.ArgumentB() == injection.afterBlock) {
                // Read checks forever_ before pending_, so once a kForever injection fires,
                // anything still queued is never read.
                if (injection.count == kForever)
                    forever_ = injection.report;
                else
                    pending_.insert(pending_.end(), static_cast<std::size_t>(injection.count), injection.report);
                injection.count = 0;  // once
            }
        }
    }
    // The injection is queued under the lock before the write is forwarded, so any read the host
    // makes in reply already finds it; the lock is released first, so the wrapped device is never
    // called while mutex_ is held.
    return inner_->Write(report);
}

ReadStatus InjectingDevice::Read(HidReport& into, std::chrono::milliseconds timeout) {
    {
        std::lock_guard lock(mutex_);
        if (forever_) {
            into = *forever_;
            return ReadStatus::Received;
        }
        if (!pending_.empty()) {
            into = pending_.front();
            pending_.pop_front();
            return ReadStatus::Received;
        }
    }
    // Injected reports return at once; only the wrapped device sees the timeout.
    return inner_->Read(into, timeout);
}

void InjectingDevice::Close() {
    inner_->Close();
}

namespace {

class NoSpaceOutput final : public OutputFile {
public:
    NoSpaceOutput(std::unique_ptr<OutputFile> inner, std::optional<std::size_t> limit, bool commitFails)
        : inner_(std::move(inner)), limit_(limit), commitFails_(commitFails) {}

    bool Write(std::span<const std::uint8_t> bytes) override {
        if (limit_ && written_ + bytes.size() > *limit_) {
            // Writes what fits, as a full disk would, then fails.
            const std::size_t fits = *limit_ - std::min(*limit_, written_);
            (void)inner_->Write(bytes.first(fits));
            written_ += fits;
            return false;
        }
        written_ += bytes.size();
        return inner_->Write(bytes);
    }
    bool Commit() override {
        // The finished output goes to Discard instead of Commit, and the failure is returned.
        if (commitFails_) {
            inner_->Discard();
            return false;
        }
        return inner_->Commit();
    }
    void Discard() override { inner_->Discard(); }

private:
    std::unique_ptr<OutputFile> inner_;
    std::optional<std::size_t> limit_;
    bool commitFails_;
    std::size_t written_ = 0;
};

}  // namespace

ImageRead FaultyImageFiles::ReadImage(const std::string& path) {
    // Every read reports the problem with empty contents, whatever the path.
    if (readProblem)
        return {*readProblem, {}};
    return inner_.ReadImage(path);
}

std::unique_ptr<OutputFile> FaultyImageFiles::CreateOutput(const std::string& path) {
    std::unique_ptr<OutputFile> output = inner_.CreateOutput(path);
    // The wrapper is added only when some fault is set and the wrapped source returned an output.
    if (!output || (!noSpaceAtByte && !commitFails))
        return output;
    return std::make_unique<NoSpaceOutput>(std::move(output), noSpaceAtByte, commitFails);
}
