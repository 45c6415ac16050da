#include "runtime/channels.h"

#include "runtime/run_time.h"

namespace korvante {

// Placeholder until the channels are built: no channel is ever open.
void closeAllChannels(RunTime&) {}

}  // namespace korvante
