#include "platform/posix/posix_errors.h"

#include <cerrno>

namespace korvante {

PlatformError fromErrno(int error) {
  switch (error) {
    case ENOENT:
      return PlatformError::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return PlatformError::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return PlatformError::AccessDenied;
    case ETXTBSY:
      return PlatformError::SharingViolation;
    case EAGAIN:
      return PlatformError::LockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return PlatformError::DiskFull;
    case EMFILE:
    case ENFILE:
      return PlatformError::NoFreeHandle;
    case EROFS:
      return PlatformError::WriteProtected;
    case ENXIO:
    case ENODEV:
      return PlatformError::UnknownUnit;
    case ENOMEDIUM:
      return PlatformError::NotReady;
    case EMEDIUMTYPE:
      return PlatformError::UnknownMedia;
    case EIO:
      return PlatformError::DeviceFailure;
    default:
      return PlatformError::Other;
  }
}

PlatformError fullPathErrorFromErrno(int error) {
  // A working directory deeper than a path may be makes every name in it too long.
  if (error == ERANGE || error == ENAMETOOLONG) return PlatformError::NameTooLong;
  return fromErrno(error);
}

}  // namespace korvante
