/*
 * Supplies one shared ImageFiles that opens nothing and creates nothing.
 */
#include "transfer/ImageFiles.h"

namespace {

class NoImageFiles final : public ImageFiles {
public:
    // Every read fails as NotOpenable, and every creation yields null.
    ImageRead ReadImage(const std::string&) override { return {ImageReadProblem::NotOpenable, {}}; }
    std::unique_ptr<OutputFile> CreateOutput(const std::string&) override { return nullptr; }
};

}  // namespace

ImageFiles& UnwiredImageFiles() {
    static NoImageFiles files;
    return files;
}
