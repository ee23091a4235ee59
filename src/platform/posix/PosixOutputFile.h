#pragma once

// The OutputFile of PosixImageFiles: a new file beside the target that
// Commit() renames over it.

#include "platform/posix/FileDescriptor.h"
#include "platform/posix/SaveTarget.h"
#include "transfer/ImageFiles.h"

#include <memory>
#include <string>

class PosixOutputFile final : public OutputFile {
public:
    // Creates the new file exclusively in the target's folder. Null when
    // no such file can be created.
    static std::unique_ptr<PosixOutputFile> Create(const SaveTarget& target);

    ~PosixOutputFile() override;
    PosixOutputFile(const PosixOutputFile&) = delete;
    PosixOutputFile& operator=(const PosixOutputFile&) = delete;

    bool Write(std::span<const std::uint8_t> bytes) override;
    bool Commit() override;
    void Discard() override;

private:
    PosixOutputFile(SaveTarget target, FileDescriptor file, std::string temporaryPath);

    SaveTarget target_;
    FileDescriptor file_;
    std::string temporaryPath_;  // empty once committed or discarded
};
