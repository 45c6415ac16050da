#include "platform/win32/win32_errors.h"

#include <windows.h>

#include <algorithm>

namespace korvante {

PlatformError fromWin32Error(std::uint32_t error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      // Windows itself tells a missing file from a missing directory, so no look at the directory
      // is needed here, unlike ENOENT on POSIX.
      return PlatformError::FileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    // A name longer than the host takes: DOS's open found no such path. The full path of a
    // name decides its own limit (NameTooLong) before any open is tried.
    case ERROR_FILENAME_EXCED_RANGE:
    // Links that lead to each other without end, as POSIX's ELOOP.
    case ERROR_CANT_RESOLVE_FILENAME:
      return PlatformError::PathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_ACCESS:
    case ERROR_CURRENT_DIRECTORY:
      return PlatformError::AccessDenied;
    case ERROR_SHARING_VIOLATION:
      return PlatformError::SharingViolation;
    case ERROR_LOCK_VIOLATION:
      return PlatformError::LockViolation;
    case ERROR_CANNOT_MAKE:
      return PlatformError::DirectoryFull;
    case ERROR_TOO_MANY_OPEN_FILES:
      return PlatformError::NoFreeHandle;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return PlatformError::DiskFull;
    // The codes that DOS raised as critical device errors keep their DOS meaning on Windows.
    case ERROR_WRITE_PROTECT:
      return PlatformError::WriteProtected;
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
      return PlatformError::UnknownUnit;
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE:
      return PlatformError::NotReady;
    case ERROR_NOT_DOS_DISK:
    case ERROR_UNRECOGNIZED_MEDIA:
      return PlatformError::UnknownMedia;
    case ERROR_WRITE_FAULT:
      // A failed write has a condition of its own, while a failed read falls in with the general
      // device failures below.
      return PlatformError::WriteFault;
    case ERROR_BAD_COMMAND:
    case ERROR_CRC:
    case ERROR_BAD_LENGTH:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_OUT_OF_PAPER:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return PlatformError::DeviceFailure;
    // Code 0, which means success, also ends here, so call this only after a failure.
    default:
      return PlatformError::Other;
  }
}

bool isNameTaken(std::uint32_t error) {
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

bool isEndOfFile(std::uint32_t error) {
  return error == ERROR_HANDLE_EOF;
}

PlatformError lastWin32Error() {
  // Call it directly after the failing call, since another Windows call in between may replace the
  // thread's last error.
  return fromWin32Error(::GetLastError());
}

WriteResult writeAll(void* handle, std::span<const std::uint8_t> bytes, std::size_t largestWrite) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto chunk = static_cast<DWORD>(std::min(bytes.size() - done, largestWrite));
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data() + done, chunk, &written, nullptr)) {
      return {done, lastWin32Error()};
    }
    if (written == 0) break;
    done += written;
  }
  return {done, PlatformError::None};
}

}  // namespace korvante
