// "Save to PC": the page selected in the combo box into a file. The command
// handler asks for the file, prepares it and sends the first request; the
// worker (SaveWorker.h) receives the page, and the completion
// (SaveCompletion.h) ends the Save.

#include "image/VmuImage.h"
#include "link/ReportChannel.h"
#include "transfer/FindAdapterAfresh.h"
#include "transfer/Operations.h"
#include "transfer/SaveWorker.h"
#include "transfer/TransferTexts.h"

#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace {

// Puts the worker in `worker`, then lets it start. False when no thread
// could be started.
bool StartWorker(TransferContext& context) {
    TransferState& state = context.state;
    auto run = std::make_shared<SaveRun>();
    state.saveRun = run;
    try {
        state.worker = std::jthread([&context, run](std::stop_token stop) { SaveWorker(context, run, std::move(stop)); });
    } catch (const std::system_error&) {
        state.saveRun.reset();
        return false;
    }
    run->published = true;
    run->published.notify_one();
    return true;
}

}  // namespace

void SaveToPc(TransferContext& context) {
    TransferState& state = context.state;
    TransferWindow& window = context.window;

    state.savePage = window.SelectedPage();
    state.block = 0;

    if (!FindAdapterAfresh(context))
        return;  // no adapter: nothing shown, nothing changed

    const std::optional<std::string> chosen = window.AskSaveFile(kImageFileFilter, window.ExecutableFolder());
    if (!chosen) {
        window.UnlockControls();  // they were not locked yet: they stay enabled
        return;
    }
    // A name typed without an extension is saved in raw order, as .vmu. The
    // name keeps the case the user typed.
    std::string path = *chosen;
    if (PathExtension(path).empty())
        path += kDefaultSaveExtension;
    state.saveOrder = ImageOrderForPath(path);

    std::unique_ptr<OutputFile> output = context.files.CreateOutput(path);
    if (!output) {
        window.ShowOwnedMessage(kCantCreateText);
        return;  // controls untouched, adapter kept
    }

    window.LockControls();
    state.checksum = 0;
    state.expectedCode = CodeByte(ReportCode::DownloadChunk);

    // The adapter may have been unplugged while the file dialog was open.
    // Nothing from here to the request dispatches messages, so the handle
    // taken now is still the one held when the request goes out.
    const HidDeviceHandle adapter = state.adapter.Get();
    if (!adapter) {
        output->Discard();
        window.UnlockControls();
        return;
    }
    state.outputFile = std::move(output);

    window.ShowProgress(true);
    window.SetProgress(0);
    ReportChannel(*adapter).WriteReport(MakeDownloadRequest(state.savePage, 0));

    if (!StartWorker(context)) {
        // Without a worker nothing will receive the page: end at once, as
        // the completion would, but with nothing to report.
        state.outputFile->Discard();
        state.outputFile.reset();
        window.ShowProgress(false);
        window.SetProgress(0);
        state.adapter.Clear();
        window.UnlockControls();
    }
}
