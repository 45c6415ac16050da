// How the conditions the platform reports become the run-time's error numbers.
#pragma once

#include "platform/platform.h"
#include "runtime/channel_table.h"
#include "runtime/error_location.h"
#include "runtime/run_settings.h"
#include "runtime/run_time_error.h"

namespace korvante {

// Raises the critical device error of `condition` at once, if it is one; never retried.
void raiseIfCritical(const CallLocation& calls, PlatformError condition);

// Without extended error detail the platform cannot name a sharing violation, a lock
// violation or a full directory: each of them is then a plain access denial.
PlatformError dropUnavailableDetail(const RunSettings& settings, PlatformError condition);

// The error of a failing cut, write, read or close: a critical device condition as such, a
// full disk as "Disk full", a sharing or lock violation as "Permission denied", anything
// else as "Path/File access error".
ErrorNumber transferError(const RunSettings& settings, PlatformError condition);

// The platform call of a channel's open that failed.
enum class OpenCall : std::uint8_t {
  Open,          // the open of the existing file with an access
  Create,        // the creation of the missing file
  CloseCreated,  // the close of the created file
};

struct FailedOpen {
  OpenCall call = OpenCall::Open;
  PlatformError condition = PlatformError::None;
  ChannelMode mode = ChannelMode::RandomAccess;
  bool lessAccessLeft = false;  // the mode has a smaller access still to try
  bool createdBefore = false;   // this open has created the file already
};

enum class OpenStep : std::uint8_t { LessAccess, CreateFile, Raise };

struct NextOpenStep {
  OpenStep step = OpenStep::Raise;
  ErrorNumber error = ErrorNumber::PathFileAccessError;  // the error to raise, for Raise
};

// What the open of a channel's file does after a failed call: try the next smaller access,
// create the missing file, or raise which error.
NextOpenStep afterFailedOpen(const RunSettings& settings, const FailedOpen& failure);

}  // namespace korvante
