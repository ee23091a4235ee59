/*
 * Resolves the chosen path to a save target, then creates the output file beside it.
 */
#include "platform/posix/PosixImageFiles.h"

#include "platform/posix/PosixOutputFile.h"

std::unique_ptr<OutputFile> PosixImageFiles::CreateOutput(const std::string& path) {
    const std::optional<SaveTarget> target = ResolveSaveTarget(path);
    if (!target)
        return nullptr;
    return PosixOutputFile::Create(*target);
}
