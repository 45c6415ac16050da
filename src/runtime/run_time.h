// The program-wide state of the run-time support, created by start-up and handed down.
#pragma once

#include "platform/platform.h"
#include "runtime/channel_table.h"
#include "runtime/ends.h"
#include "runtime/error_location.h"
#include "runtime/formatted_output.h"
#include "runtime/run_settings.h"

namespace korvante {

struct RunTime {
  explicit RunTime(Platform& p, RunSettings s = {}) : platform(p), settings(s), ends(p) {}
  RunTime(const RunTime&) = delete;
  RunTime& operator=(const RunTime&) = delete;

  Platform& platform;
  RunSettings settings;
  CallLocation callLocation;
  Ends ends;
  ChannelTable channels;
  OutputStatement output;
};

}  // namespace korvante
