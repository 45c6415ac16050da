// The platform conditions that DOS reported as critical device errors, and their errors.
#pragma once

#include <optional>

#include "platform/platform.h"
#include "runtime/run_time_error.h"

namespace korvante {

// The error a critical device condition ends the run with, or nothing for an ordinary
// condition. Every file of this system lives on a disk, so the disk rows apply.
std::optional<ErrorNumber> criticalDeviceError(PlatformError condition);

// Raises the critical device error of `condition` at once, if it is one; never retried.
void raiseIfCritical(const CallLocation& calls, PlatformError condition);

}  // namespace korvante
