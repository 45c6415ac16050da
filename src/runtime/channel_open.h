// Opening a channel: the name's full path, the checks, and the platform's open.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/channel_table.h"
#include "runtime/error_location.h"

namespace korvante {

struct RunTime;

// `site` marks the program's call for error reports.

// Opens or creates the named file on the channel, to be read by records of `recordLength`
// bytes (`defaultRecordLength`: 128). A read-only file is opened read-only.
void openForRandom(RunTime& rt, CallSite site, std::string_view name, std::int16_t channelNumber,
                   std::int16_t recordLength);
// Opens or creates the named file for writing from its start through a 512-byte buffer; the
// old contents go at the first write-out.
void openForOutput(RunTime& rt, CallSite site, std::string_view name, std::int16_t channelNumber);

}  // namespace korvante
