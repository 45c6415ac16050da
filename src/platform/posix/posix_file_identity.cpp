/*
 * Reduces a stat result to device, inode and a regular-file flag; a descriptor goes through fstat
 * first.
 */
#include "platform/posix/posix_file_identity.h"

#include "platform/posix/posix_errors.h"

namespace korvante {

FileIdentity identityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          S_ISREG(status.st_mode)};
}

std::optional<FileIdentity> identityOfDescriptor(int fd) {
  struct stat status {};
  // Nothing may disturb errno on this way out: PosixPlatform::fileIdentity reads it to report why.
  if (retryInterrupted([&] { return ::fstat(fd, &status); }) != 0) return std::nullopt;
  return identityOf(status);
}

}  // namespace korvante
