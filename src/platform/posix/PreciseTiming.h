#pragma once

// The transfers' timing with pauses that end as close after their 2 ms as
// the system allows. An ordinary sleep may end up to the thread's timer
// slack (50 us by default) late, and Load pauses 2048 times a page, so the
// slack alone would add a tenth of a second. These pauses sleep to an
// absolute deadline with the slack lowered for the sleep only, and never
// end early.

#include "transfer/TransferTiming.h"

// TransferTiming::Real() with the precise pause.
TransferTiming PreciseTransferTiming();
