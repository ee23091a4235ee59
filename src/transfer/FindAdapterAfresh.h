#pragma once

// How every operation begins: the adapter is looked for afresh.

#include "link/FindAdapter.h"
#include "transfer/Operations.h"

// Closes the handle held before and stores the result of a new scan in its
// place. False when no adapter was found: the operation then ends at once,
// showing nothing and changing no control.
inline bool FindAdapterAfresh(TransferContext& context) {
    context.state.adapter.Store(FindAdapter(context.bus));
    return context.state.adapter.Held();
}
