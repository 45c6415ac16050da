#include "runtime/platform_errors.h"

#include <optional>

namespace korvante {
namespace {

// The error a critical device condition ends the run with, or nothing for an ordinary
// condition. Every file of this system lives on a disk, so the disk rows apply.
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

bool isSharingOrLock(PlatformError condition) {
  return condition == PlatformError::SharingViolation || condition == PlatformError::LockViolation;
}

// A refusal of the access asked for, with or without the detail of why.
bool isAccessDenial(PlatformError condition) {
  return condition == PlatformError::AccessDenied || isSharingOrLock(condition);
}

}  // namespace

void raiseIfCritical(const CallLocation& calls, PlatformError condition) {
  if (const auto number = criticalDeviceError(condition)) raiseRunTimeError(calls, *number);
}

PlatformError dropUnavailableDetail(const RunSettings& settings, PlatformError condition) {
  if (settings.hasExtendedErrors) return condition;
  switch (condition) {
    case PlatformError::SharingViolation:
    case PlatformError::LockViolation:
    case PlatformError::DirectoryFull:
      return PlatformError::AccessDenied;
    default:
      return condition;
  }
}

namespace {

// Another program's hold on the file is no fault of the path or of the file itself.
ErrorNumber deniedAccessError(PlatformError condition) {
  return isSharingOrLock(condition) ? ErrorNumber::PermissionDenied
                                    : ErrorNumber::PathFileAccessError;
}

// The failure that no row names, such as no free file handle.
ErrorNumber otherOpenFailure(ChannelMode mode) {
  return mode == ChannelMode::RandomAccess ? ErrorNumber::PathFileAccessError
                                           : ErrorNumber::TooManyFiles;
}

NextOpenStep raise(ErrorNumber error) {
  return {OpenStep::Raise, error};
}

NextOpenStep afterFailedOpenCall(const FailedOpen& failure, PlatformError condition) {
  // A write-protected disk refused only writing on DOS, so the user file, which is only
  // read, is still opened read-only on a read-only file system.
  if (failure.lessAccessLeft &&
      (isAccessDenial(condition) || condition == PlatformError::WriteProtected)) {
    return {OpenStep::LessAccess};
  }
  if (const auto critical = criticalDeviceError(condition)) return raise(*critical);
  switch (condition) {
    case PlatformError::PathNotFound:
      return raise(ErrorNumber::PathNotFound);
    case PlatformError::FileNotFound:
      // Missing again after its creation: it went away under us, and is not made twice.
      if (failure.createdBefore) return raise(otherOpenFailure(failure.mode));
      return {OpenStep::CreateFile};
    case PlatformError::AccessDenied:
    case PlatformError::SharingViolation:
    case PlatformError::LockViolation:
      return raise(deniedAccessError(condition));
    default:
      return raise(otherOpenFailure(failure.mode));
  }
}

}  // namespace

ErrorNumber transferError(const RunSettings& settings, PlatformError condition) {
  condition = dropUnavailableDetail(settings, condition);
  if (const auto critical = criticalDeviceError(condition)) return *critical;
  if (condition == PlatformError::DiskFull) return ErrorNumber::DiskFull;
  return deniedAccessError(condition);
}

NextOpenStep afterFailedOpen(const RunSettings& settings, const FailedOpen& failure) {
  const PlatformError condition = dropUnavailableDetail(settings, failure.condition);
  switch (failure.call) {
    case OpenCall::Open:
      return afterFailedOpenCall(failure, condition);
    case OpenCall::Create:
      if (const auto critical = criticalDeviceError(condition)) return raise(*critical);
      // A full directory answered a creation with a plain access denial before extended
      // errors existed, so a denial without detail counts as one.
      if (condition == PlatformError::DirectoryFull ||
          (condition == PlatformError::AccessDenied && !settings.hasExtendedErrors)) {
        return raise(ErrorNumber::TooManyFiles);
      }
      if (isAccessDenial(condition)) return raise(ErrorNumber::PathFileAccessError);
      return raise(otherOpenFailure(failure.mode));
    case OpenCall::CloseCreated:
      // A failing close has let the file go all the same, so nothing is left to close.
      if (const auto critical = criticalDeviceError(condition)) return raise(*critical);
      return raise(otherOpenFailure(failure.mode));
  }
  return raise(otherOpenFailure(failure.mode));
}

}  // namespace korvante
