/*
 * Translates six platform conditions into run-time errors; raiseIfCritical relies on the same
 * switch, so a case added there is both reported and raised.
 */
#include "runtime/critical_errors.h"

namespace korvante {

std::optional<ErrorNumber> criticalDeviceError(PlatformError condition) {
  switch (condition) {
    case PlatformError::WriteProtected:
      return ErrorNumber::PermissionDenied;
    case PlatformError::UnknownUnit:
      return ErrorNumber::DeviceUnavailable;
    case PlatformError::WriteFault:
      return ErrorNumber::DeviceFault;
    case PlatformError::NotReady:
      return ErrorNumber::DiskNotReady;
    case PlatformError::UnknownMedia:
      return ErrorNumber::DiskMediaError;
    case PlatformError::DeviceFailure:
      return ErrorNumber::DeviceIoError;
    // PlatformError::None lands here too, so raiseIfCritical simply returns after a successful
    // operation.
    default:
      return std::nullopt;
  }
}

void raiseIfCritical(const CallLocation& calls, PlatformError condition) {
  if (const auto number = criticalDeviceError(condition)) raiseRunTimeError(calls, *number);
}

}  // namespace korvante
