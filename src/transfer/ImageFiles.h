#pragma once

// Image files on the PC's disk, as Load and Save reach them. The operations
// never touch the file system themselves: the program gives them the POSIX
// implementation, and tests wrap it to inject failures such as a full disk.

#include "image/VmuImage.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

enum class ImageReadProblem {
    None,
    // Missing, not readable, or not a regular file (a folder, a FIFO, a
    // device). Never waits: such a file is refused at once.
    NotOpenable,
    TooShort,    // shorter than one image, kImageSize bytes
    ReadFailed,  // opened, but reading it failed
};

struct ImageRead {
    ImageReadProblem problem = ImageReadProblem::None;
    // The file's first kImageSize bytes, as stored, when problem is None;
    // empty otherwise. Bytes beyond them are never read.
    std::vector<std::uint8_t> bytes;
};

// The file a Save writes. The bytes go to a new file beside the target, so
// that the target keeps its old contents until Commit() puts the complete
// new file in its place in one step. Destroying an OutputFile that was
// neither committed nor discarded discards it.
class OutputFile {
public:
    virtual ~OutputFile() = default;

    // Appends `bytes`. False when not all of them could be written (a full
    // disk, an I/O error); the file is then useless and should be discarded.
    virtual bool Write(std::span<const std::uint8_t> bytes) = 0;

    // Flushes what was written to the disk and replaces the target with it
    // atomically. False when either step failed: the target is then left as
    // it was and the new file is gone.
    virtual bool Commit() = 0;

    // Removes the new file; the target is left as it was. Safe to call more
    // than once and after a failed Commit().
    virtual void Discard() = 0;
};

class ImageFiles {
public:
    virtual ~ImageFiles() = default;

    // Reads the image stored in the file at `path`.
    virtual ImageRead ReadImage(const std::string& path) = 0;

    // Prepares to write the file at `path`. A target that is a symbolic link
    // is written through the link. Null when it cannot be done: the target
    // exists but is not a regular file or not writable, or no new file can
    // be created in its folder.
    virtual std::unique_ptr<OutputFile> CreateOutput(const std::string& path) = 0;
};

// A port that opens and creates nothing: every file is refused as not
// openable or not creatable. For windows whose operations never reach a
// file, such as the window's own tests; the program passes a real port.
ImageFiles& UnwiredImageFiles();
