#include "runtime/platform_errors.h"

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
    default:
      return std::nullopt;
  }
}

void raiseIfCritical(const CallLocation& calls, PlatformError condition) {
  if (const auto number = criticalDeviceError(condition)) raiseRunTimeError(calls, *number);
}

PlatformError dropUnavailableDetail(Platform& platform, PlatformError condition) {
  if (platform.hasExtendedErrors()) return condition;
  switch (condition) {
    case PlatformError::SharingViolation:
    case PlatformError::LockViolation:
    case PlatformError::DirectoryFull:
      return PlatformError::AccessDenied;
    default:
      return condition;
  }
}

bool isAccessDenial(PlatformError condition) {
  return condition == PlatformError::AccessDenied || isSharingOrLock(condition);
}

bool isSharingOrLock(PlatformError condition) {
  return condition == PlatformError::SharingViolation || condition == PlatformError::LockViolation;
}

ErrorNumber transferError(Platform& platform, PlatformError condition) {
  condition = dropUnavailableDetail(platform, condition);
  if (const auto critical = criticalDeviceError(condition)) return *critical;
  if (condition == PlatformError::DiskFull) return ErrorNumber::DiskFull;
  if (isSharingOrLock(condition)) return ErrorNumber::PermissionDenied;
  return ErrorNumber::PathFileAccessError;
}

}  // namespace korvante
