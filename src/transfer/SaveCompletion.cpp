#include "transfer/SaveCompletion.h"

#include "transfer/TransferTexts.h"

void StartSaveCompletion(TransferContext& context, const std::shared_ptr<SaveRun>& run) {
    context.window.PostToWindowThread([&context, run] {
        // A Save the close handling has ended may have outlived its window:
        // look at nothing else first.
        if (run->ended)
            return;
        context.state.completionTimer = context.window.StartOneShotTimer(kSaveCompletionDelay, [&context, run] {
            if (!run->ended)
                OnSaveComplete(context, run);
        });
    });
}

void OnSaveComplete(TransferContext& context, const std::shared_ptr<SaveRun>& run) {
    TransferState& state = context.state;
    TransferWindow& window = context.window;
    // Whatever of this run is still queued for the window is stale now.
    run->ended = true;

    window.ShowProgress(false);
    window.SetProgress(0);
    state.adapter.Clear();
    // The worker started this completion as its last act, so the join ends
    // at once.
    if (state.worker.joinable())
        state.worker.join();
    state.saveRun.reset();
    state.completionTimer = 0;
    window.UnlockControls();

    // No owner: the window stays usable while the box is open.
    switch (state.status.load()) {
        case TransferStatus::Finished:
            window.ShowUnownedMessage(kFinishText, window.WindowTitle(), MessageIcon::None);
            break;
        case TransferStatus::ReadError:
            window.ShowUnownedMessage(kVmuReadErrorText, std::nullopt, MessageIcon::Error);
            break;
        case TransferStatus::ChecksumError:
            window.ShowUnownedMessage(kChecksumErrorText, std::nullopt, MessageIcon::Error);
            break;
        case TransferStatus::FileWriteError:
            window.ShowUnownedMessage(kFileWriteErrorText, std::nullopt, MessageIcon::Error);
            break;
        case TransferStatus::None:
            break;
    }
}
