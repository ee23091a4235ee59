#pragma once

// The image files of Load and Save on a POSIX file system.
//
// Reading opens only regular files, and never waits for one: a FIFO, a
// device or a folder is refused as not openable without being read.
//
// Writing never harms the target before the new contents are complete: the
// bytes go to a new file created exclusively in the target's folder, which
// Commit() flushes to disk and renames over the target. A target that is a
// symbolic link is written through it (the link stays and its destination is
// replaced). A replaced file keeps its permission bits; a new one gets the
// usual bits of a new file (0666 less the umask).

#include "transfer/ImageFiles.h"

class PosixImageFiles final : public ImageFiles {
public:
    ImageRead ReadImage(const std::string& path) override;
    std::unique_ptr<OutputFile> CreateOutput(const std::string& path) override;
};
