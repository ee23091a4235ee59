// "Load from PC": an image file into the page selected in the combo box.

#include "image/VmuImage.h"
#include "transfer/FindAdapterAfresh.h"
#include "transfer/Operations.h"
#include "transfer/TransferTexts.h"
#include "transfer/UploadRun.h"

#include <optional>
#include <string>
#include <utility>

void LoadFromPc(TransferContext& context) {
    TransferState& state = context.state;
    TransferWindow& window = context.window;

    state.uploadPage = window.SelectedPage();
    state.block = 0;

    if (!FindAdapterAfresh(context))
        return;  // no adapter: nothing shown, nothing changed

    window.LockControls();
    const std::optional<std::string> path = window.AskOpenFile(kImageFileFilter, window.ExecutableFolder());
    if (!path) {
        window.UnlockControls();
        state.adapter.Clear();
        return;
    }

    ImageRead read = context.files.ReadImage(*path);
    switch (read.problem) {
        case ImageReadProblem::None:
            break;
        case ImageReadProblem::NotOpenable:
            // Silent, and the adapter handle stays open for the next try.
            window.UnlockControls();
            return;
        case ImageReadProblem::TooShort:
            // Refused before anything is sent: a short file would leave the
            // page's tail to whatever lies beyond the file's data.
            EndUploadRun(context, kFileSizeErrorText);
            return;
        case ImageReadProblem::ReadFailed:
            EndUploadRun(context, kFileReadErrorText);
            return;
    }

    // The adapter takes device order; .vmu and .bin files hold raw order.
    state.uploadImage = ImageOrderForPath(*path) == ImageOrder::Raw ? WordSwap(read.bytes) : std::move(read.bytes);
    state.checksum = 0;

    // A removal event handled while the file dialog was open may have
    // cleared the adapter: then there is no handle to close and nothing to say.
    if (!state.adapter.Held()) {
        ReleaseUploadImage(state);
        window.UnlockControls();
        return;
    }

    window.ShowProgress(true);
    // Each accepted block moves state.block on to the next.
    while (state.block < kBlockCount) {
        // The bar never reads 100 during a Load: 99 while block 255 is sent.
        if (!SendImageBlock(context, state.block * 100 / kBlockCount)) {
            EndUploadRun(context, kWriteErrorText);
            return;
        }
    }
    EndUploadRun(context, kFinishText);
}
