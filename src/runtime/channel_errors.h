// How the channels turn platform conditions into run-time errors, and how they let a
// channel go when an error must not meet it again.
#pragma once

#include <optional>

#include "platform/platform.h"
#include "runtime/channels.h"
#include "runtime/run_time_error.h"

namespace korvante {

// Without extended error detail the platform cannot name a sharing violation, a lock
// violation or a full directory: each of them is then a plain access denial.
PlatformError withDetail(Platform& platform, PlatformError condition);

// A refusal of the access asked for, with or without the detail of why.
bool isAccessDenial(PlatformError condition);
bool isSharingOrLock(PlatformError condition);

// The error of a failing cut, write, read or close: a critical device condition as such, a
// full disk as "Disk full", a sharing or lock violation as "Permission denied", anything
// else as "Path/File access error".
ErrorNumber transferError(Platform& platform, PlatformError condition);

// Writes the channel's buffer out (with the pending cut) and tells what went wrong, if
// anything; the bytes taken from the buffer are never offered again.
std::optional<ErrorNumber> writeOutBuffer(Platform& platform, FileChannel& channel);

// Closes the channel's handle without further writing and frees its entry; `channel` is
// gone afterwards. A failing close is not reported: the error being raised says more.
void releaseChannel(RunTime& rt, FileChannel& channel);

}  // namespace korvante
