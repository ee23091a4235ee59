// The close handling's part in a Save: whatever of it still runs stops
// without a word, and the target file is left as it was.

#include "transfer/Operations.h"

void StopSave(TransferContext& context) {
    TransferState& state = context.state;
    // First, so that no call the worker has already queued for the window's
    // thread, and no completion, touches the window from now on.
    if (state.saveRun)
        state.saveRun->ended = true;
    if (state.worker.joinable()) {
        // The worker looks at the request at least every read slice; it
        // discards the unfinished file itself.
        state.worker.request_stop();
        state.worker.join();
    }
    if (state.outputFile) {
        state.outputFile->Discard();
        state.outputFile.reset();
    }
    if (const TransferWindow::TimerId timer = state.completionTimer.exchange(0); timer != 0)
        context.window.CancelTimer(timer);
    state.saveRun.reset();
}
