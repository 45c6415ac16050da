// How the conditions the platform reports become the run-time's error numbers.
#pragma once

#include <optional>

#include "platform/platform.h"
#include "runtime/error_location.h"
#include "runtime/run_time_error.h"

namespace korvante {

// The error a critical device condition ends the run with, or nothing for an ordinary
// condition. Every file of this system lives on a disk, so the disk rows apply.
std::optional<ErrorNumber> criticalDeviceError(PlatformError condition);

// Raises the critical device error of `condition` at once, if it is one; never retried.
void raiseIfCritical(const CallLocation& calls, PlatformError condition);

// Without extended error detail the platform cannot name a sharing violation, a lock
// violation or a full directory: each of them is then a plain access denial.
PlatformError dropUnavailableDetail(Platform& platform, PlatformError condition);

// A refusal of the access asked for, with or without the detail of why.
bool isAccessDenial(PlatformError condition);
bool isSharingOrLock(PlatformError condition);

// The error of a failing cut, write, read or close: a critical device condition as such, a
// full disk as "Disk full", a sharing or lock violation as "Permission denied", anything
// else as "Path/File access error".
ErrorNumber transferError(Platform& platform, PlatformError condition);

}  // namespace korvante
