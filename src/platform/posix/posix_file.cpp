#include "platform/posix/posix_file.h"

#include <poll.h>
#include <unistd.h>

#include "platform/posix/posix_console.h"
#include "platform/posix/posix_errors.h"

namespace korvante {
namespace {

// Record positions reach 4 GiB; the positioned read takes them as off_t.
static_assert(sizeof(off_t) >= 8, "off_t must hold positions past 4 GiB");

// Linux releases the descriptor even when close reports EINTR; never close it twice.
PlatformError closeDescriptor(int& fd) {
  if (fd < 0) return PlatformError::None;
  const int closed = ::close(fd);
  fd = -1;
  return closed != 0 && errno != EINTR ? fromErrno(errno) : PlatformError::None;
}

}  // namespace

PosixFile::PosixFile(const FileIdentity& identity, std::uint64_t length)
    : PlatformFile(identity), lengthAtOpen_(length) {}

PosixFile::~PosixFile() {
  static_cast<void>(close());
}

void PosixFile::take(int descriptor, Use use) {
  descriptor_ = descriptor;
  use_ = use;
}

void PosixFile::takeStandardRoute(int duplicate, int ownDescriptor) {
  descriptor_ = duplicate;
  ownDescriptor_ = ownDescriptor;
  use_ = Use::Writing;
  writesThroughStandard_ = true;
}

PlatformResult<std::size_t> PosixFile::readAt(std::uint64_t position,
                                              std::span<std::uint8_t> destination) {
  if (use_ == Use::Held) return {0, PlatformError::AccessDenied};
  // One read per record: a regular file gives fewer bytes than asked only at its end.
  ssize_t n = retryInterrupted([&] {
    return ::pread(descriptor_, destination.data(), destination.size(),
                   static_cast<off_t>(position));
  });
  // A pipe or a terminal has no positions: it gives what comes next, as a DOS device did.
  if (n < 0 && errno == ESPIPE) {
    n = retryInterrupted(
        [&] { return ::read(descriptor_, destination.data(), destination.size()); });
  }
  if (n < 0) return {0, fromErrno(errno)};
  return {static_cast<std::size_t>(n), PlatformError::None};
}

WriteResult PosixFile::write(std::span<const std::uint8_t> bytes) {
  if (use_ == Use::WriteProtected) return {0, PlatformError::WriteProtected};
  if (use_ != Use::Writing) return {0, PlatformError::AccessDenied};
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = retryInterrupted(
        [&] { return ::write(descriptor_, bytes.data() + done, bytes.size() - done); });
    // Standard output's socket, written through, may have been left non-blocking.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
        waitUntilReady(descriptor_, POLLOUT)) {
      continue;
    }
    if (n < 0) return {done, fromErrno(errno)};
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return {done, PlatformError::None};
}

PlatformResult<std::uint64_t> PosixFile::length() {
  // A device, a FIFO or a terminal holds no length, as its status says.
  if (!identity().regularFile) return {0, PlatformError::None};
  if (use_ == Use::Held) return {lengthAtOpen_, PlatformError::None};
  // The file's own descriptor, where one stands beside standard output's: the end is sought
  // and the position put back, which moves no other program's position.
  const int fd = ownDescriptor_ >= 0 ? ownDescriptor_ : descriptor_;
  const off_t position = retryInterrupted([&] { return ::lseek(fd, 0, SEEK_CUR); });
  if (position < 0) return {0, fromErrno(errno)};
  const off_t end = retryInterrupted([&] { return ::lseek(fd, 0, SEEK_END); });
  const int error = errno;
  if (retryInterrupted([&] { return ::lseek(fd, position, SEEK_SET); }) < 0) {
    return {0, fromErrno(errno)};
  }
  if (end < 0) return {0, fromErrno(error)};
  return {static_cast<std::uint64_t>(end), PlatformError::None};
}

PlatformError PosixFile::cutHere() {
  if (use_ == Use::WriteProtected) return PlatformError::WriteProtected;
  if (use_ != Use::Writing) return PlatformError::AccessDenied;
  // DOS cut with a write of zero bytes, which does nothing to a device, a FIFO or a terminal;
  // standard output's file takes the report at its position, as a pipe would.
  if (!identity().regularFile || writesThroughStandard_) return PlatformError::None;
  const off_t position = retryInterrupted([&] { return ::lseek(descriptor_, 0, SEEK_CUR); });
  if (position < 0) return fromErrno(errno);
  if (retryInterrupted([&] { return ::ftruncate(descriptor_, position); }) != 0) {
    return fromErrno(errno);
  }
  return PlatformError::None;
}

PlatformError PosixFile::close() {
  const PlatformError closed = closeDescriptor(descriptor_);
  // The own descriptor's lock goes with it; standard output and error stay open for the
  // error lines that may follow.
  static_cast<void>(closeDescriptor(ownDescriptor_));
  use_ = Use::Held;
  return closed;
}

}  // namespace korvante
