// "Initial": formats all ten pages by sending the system area of the built-in
// format template, blocks 238 to 255, to each of them.

#include "image/FormatTemplate.h"
#include "image/VmuImage.h"
#include "transfer/FindAdapterAfresh.h"
#include "transfer/Operations.h"
#include "transfer/TransferTexts.h"
#include "transfer/UploadRun.h"

#include <span>
#include <string>

void InitialFormat(TransferContext& context) {
    TransferState& state = context.state;
    TransferWindow& window = context.window;

    if (!FindAdapterAfresh(context))
        return;  // no adapter: nothing shown, nothing changed

    window.LockControls();
    const std::span<const std::uint8_t> formatTemplate = FormatTemplate();
    if (formatTemplate.size() != kImageSize) {
        // Cannot happen in a correct build; whatever went wrong, no page may
        // receive anything but template bytes.
        EndUploadRun(context, kWriteErrorText);
        return;
    }
    state.uploadImage.assign(formatTemplate.begin(), formatTemplate.end());
    state.checksum = 0;

    constexpr int kLastFormatBlock = kFormatFirstBlock + kFormatBlockCount - 1;
    for (int page = 0; page < kPageCount; ++page) {
        window.ShowProgress(true);
        state.block = kFormatFirstBlock;
        state.uploadPage = page;
        window.ShowStatus(true);
        window.SetStatusText(std::string(kInitialStatusPrefix) + std::to_string(page));
        // Each accepted block moves state.block on to the next.
        while (state.block <= kLastFormatBlock) {
            // 0 for the first block of the page and 100 while its last is sent.
            const int progress = (state.block - kFormatFirstBlock) * 100 / (kFormatBlockCount - 1);
            if (!SendImageBlock(context, progress)) {
                // The status text keeps naming the page that failed.
                EndUploadRun(context, kWriteErrorText);
                return;
            }
        }
    }
    EndUploadRun(context, kFinishText, StatusTextAtEnd::Hide);
}
