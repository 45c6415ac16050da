// Shared by the channel files: the write-out that reports instead of raising, and the
// release of a channel that an error must not meet again.
#pragma once

#include <optional>

#include "runtime/channels.h"
#include "runtime/run_time_error.h"

namespace korvante {

// Writes the channel's buffer out (with the pending cut) and tells what went wrong, if
// anything; the bytes taken from the buffer are never offered again.
std::optional<ErrorNumber> writeOutBuffer(RunTime& rt, FileChannel& channel);

// Closes the channel's handle without further writing and frees its entry; `channel` is
// gone afterwards. A failing close is not reported: the error being raised says more.
void releaseChannel(RunTime& rt, FileChannel& channel);

}  // namespace korvante
