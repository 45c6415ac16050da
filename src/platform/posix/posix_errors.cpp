#include "platform/posix/posix_errors.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace korvante {

namespace {

// What an errno value tells: the condition, and for a name that reached no file, the cause.
struct ErrnoMeaning {
  PlatformError condition;
  PathFault fault = PathFault::None;
};

ErrnoMeaning meaningOf(int error, const ErrnoFacts& facts) {
  switch (error) {
    case ENOENT:
      return {facts.directoryExists ? PlatformError::FileNotFound : PlatformError::PathNotFound,
              PathFault::MissingDirectory};
    case EEXIST:
      // Nothing is created through a link, and a directory is no file; any other file that
      // stands there is left as it is.
      return {facts.linkOrDirectoryAtName ? PlatformError::AccessDenied : PlatformError::None};
    case ENOTDIR:
      return {PlatformError::PathNotFound, PathFault::NotADirectory};
    case ELOOP:
      return {PlatformError::PathNotFound, PathFault::LinkLoop};
    // A working directory deeper than a path may be makes every name in it too long.
    case ENAMETOOLONG:
      return {facts.currentDirectory ? PlatformError::NameTooLong : PlatformError::PathNotFound,
              PathFault::NameTooLong};
    case ERANGE:
      return {facts.currentDirectory ? PlatformError::NameTooLong : PlatformError::Other};
    case EACCES:
    case EPERM:
    case EISDIR:
      return {PlatformError::AccessDenied};
    case ETXTBSY:
      return {PlatformError::SharingViolation};
    case EAGAIN:
      return {PlatformError::LockViolation};
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return {PlatformError::DiskFull};
    case EMFILE:
    case ENFILE:
      return {PlatformError::NoFreeHandle};
    case EROFS:
      return {PlatformError::WriteProtected};
    case ENXIO:
    case ENODEV:
      return {PlatformError::UnknownUnit};
    case ENOMEDIUM:
      return {PlatformError::NotReady};
    case EMEDIUMTYPE:
      return {PlatformError::UnknownMedia};
    case EIO:
      return {PlatformError::DeviceFailure};
    default:
      return {PlatformError::Other};
  }
}

}  // namespace

PlatformError fromErrno(int error, const ErrnoFacts& facts) {
  // Whether another program writes the file is all that the output open's lock tells: a
  // file system that keeps no locks lets the file open.
  if (facts.outputLock) {
    return error == EWOULDBLOCK ? PlatformError::SharingViolation : PlatformError::None;
  }
  return meaningOf(error, facts).condition;
}

PathFault pathFaultFromErrno(int error) {
  return meaningOf(error, {}).fault;
}

PlatformError closeDescriptor(int& fd) {
  if (fd < 0) return PlatformError::None;
  const int closed = ::close(fd);
  fd = -1;
  return closed != 0 && errno != EINTR ? fromErrno(errno) : PlatformError::None;
}

bool waitUntilReady(int fd, short events) {
  pollfd descriptor{fd, events, 0};
  if (retryInterrupted([&] { return ::poll(&descriptor, 1, -1); }) < 0) return false;
  return (descriptor.revents & POLLNVAL) == 0;
}

WriteResult writeAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        retryInterrupted([&] { return ::write(fd, bytes.data() + done, bytes.size() - done); });
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitUntilReady(fd, POLLOUT)) {
      continue;
    }
    if (n < 0) return {done, fromErrno(errno)};
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return {done, PlatformError::None};
}

}  // namespace korvante
