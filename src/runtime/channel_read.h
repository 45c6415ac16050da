// Reading a channel: its file's length and its records.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/channel_table.h"
#include "runtime/error_location.h"

namespace korvante {

struct RunTime;

// `site` marks the program's call for error reports.

// The length of the channel's file in bytes (an output channel's buffer written out first);
// the position is unchanged.
std::int32_t fileLength(RunTime& rt, CallSite site, std::int16_t channelNumber);
// Reads record `recordNumber` of `destination.size()` bytes, zero-filled past the end.
void readRecord(RunTime& rt, CallSite site, std::int16_t channelNumber, std::int32_t recordNumber,
                std::span<std::uint8_t> destination);

}  // namespace korvante
