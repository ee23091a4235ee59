#pragma once

// What Load from PC and Initial share around UploadBlock: sending one block
// of the image they hold, and ending a run. Both run on the window's thread.

#include "transfer/Operations.h"

#include <string_view>

// Dispatches the window's pending messages, sets the progress bar to
// `progress`, then uploads block state.block of state.uploadImage to page
// state.uploadPage of the adapter in state.adapter. The messages may include
// a removal event that closes and clears state.adapter; the block then fails
// at once, with nothing sent. On acceptance moves state.block past the block
// and zeroes state.checksum. Returns whether the adapter accepted the block.
bool SendImageBlock(TransferContext& context, int progress);

enum class StatusTextAtEnd { Keep, Hide };

// Ends a run that locked the controls, in this order: releases
// state.uploadImage, unlocks the controls, hides the progress bar (and the
// status text when asked), closes and clears state.adapter, and shows
// `text` in a box owned by the window. Returns when the box is closed.
void EndUploadRun(TransferContext& context, std::string_view text, StatusTextAtEnd status = StatusTextAtEnd::Keep);

// Frees state.uploadImage's memory.
void ReleaseUploadImage(TransferState& state);
