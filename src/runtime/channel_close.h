// Closing channels: the buffer written out, the file closed, the number freed; and the
// release of a channel that an error must not meet again.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/channel_table.h"
#include "runtime/error_location.h"

namespace korvante {

struct RunTime;

// `site` marks the program's call for error reports.

// Closes the listed channels in order; numbers without an open channel are passed over; an
// empty list closes them all.
void closeChannels(RunTime& rt, CallSite site, std::span<const std::int16_t> channelNumbers);
// Closes every open channel; the closing action of every end.
void closeAllChannels(RunTime& rt);
// Closes the channel's file without further writing and frees its entry; `channel` is
// gone afterwards. A failing close is not reported: the error being raised says more.
void releaseChannel(RunTime& rt, FileChannel& channel);

}  // namespace korvante
