#include "transfer/UploadRun.h"

#include "transfer/UploadBlock.h"

#include <cassert>
#include <span>
#include <vector>

bool SendImageBlock(TransferContext& context, int progress) {
    TransferState& state = context.state;
    context.window.PumpMessages();
    context.window.SetProgress(progress);

    // Taken after the pump, which may have closed the handle; the copy also
    // keeps the device alive for the whole block.
    const HidDeviceHandle adapter = state.adapter.Get();
    if (!adapter)
        return false;

    const int block = state.block;
    assert(state.uploadImage.size() == kImageSize);
    const std::span<const std::uint8_t, kImageSize> image(state.uploadImage.data(), kImageSize);
    if (!UploadBlock(state, adapter.get(), state.uploadPage, block, ImageBlock(image, block), context.timing))
        return false;
    state.block = block + 1;
    state.checksum = 0;
    return true;
}

void ReleaseUploadImage(TransferState& state) {
    // Moving an empty vector in frees the memory; clear() would keep it.
    state.uploadImage = std::vector<std::uint8_t>();
}

void EndUploadRun(TransferContext& context, std::string_view text, StatusTextAtEnd status) {
    ReleaseUploadImage(context.state);
    context.window.UnlockControls();
    context.window.ShowProgress(false);
    if (status == StatusTextAtEnd::Hide)
        context.window.ShowStatus(false);
    context.state.adapter.Clear();
    // Last, so that the window behind the box is already idle.
    context.window.ShowOwnedMessage(text);
}
