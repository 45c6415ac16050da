#include "platform/posix/posix_host_file.h"

#include <unistd.h>

#include <memory>
#include <utility>

#include "platform/posix/posix_errors.h"

namespace korvante {
namespace {

// Record positions reach 4 GiB; the positioned read takes them as off_t.
static_assert(sizeof(off_t) >= 8, "off_t must hold positions past 4 GiB");

}  // namespace

std::unique_ptr<HostFile> newHostFile(const FileIdentity& identity, std::uint64_t length) {
  return std::make_unique<HostFile>(identity, std::make_unique<HostFile::State>(length));
}

HostFile::HostFile(const FileIdentity& identity, std::unique_ptr<State> state)
    : PlatformFile(identity), state_(std::move(state)) {}

HostFile::~HostFile() {
  static_cast<void>(close());
}

PlatformResult<std::size_t> HostFile::readAt(std::uint64_t position,
                                             std::span<std::uint8_t> destination) {
  if (state_->use == State::Use::Held) return {0, PlatformError::AccessDenied};
  // One read per record: a regular file gives fewer bytes than asked only at its end.
  ssize_t n = retryInterrupted([&] {
    return ::pread(state_->descriptor, destination.data(), destination.size(),
                   static_cast<off_t>(position));
  });
  // A pipe or a terminal has no positions: it gives what comes next, as a DOS device did.
  if (n < 0 && errno == ESPIPE) {
    n = retryInterrupted(
        [&] { return ::read(state_->descriptor, destination.data(), destination.size()); });
  }
  if (n < 0) return {0, fromErrno(errno)};
  return {static_cast<std::size_t>(n), PlatformError::None};
}

WriteResult HostFile::write(std::span<const std::uint8_t> bytes) {
  if (state_->use == State::Use::WriteProtected) return {0, PlatformError::WriteProtected};
  if (state_->use != State::Use::Writing) return {0, PlatformError::AccessDenied};
  // Standard output's socket, written through, may have been left non-blocking.
  return writeAll(state_->descriptor, bytes);
}

PlatformResult<std::uint64_t> HostFile::length() {
  // A device, a FIFO or a terminal holds no length, as its status says.
  if (!identity().regularFile) return {0, PlatformError::None};
  if (state_->use == State::Use::Held) return {state_->lengthAtOpen, PlatformError::None};
  // The file's own descriptor, where one stands beside standard output's: the end is sought
  // and the position put back, which moves no other program's position.
  const int fd = state_->ownDescriptor >= 0 ? state_->ownDescriptor : state_->descriptor;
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

PlatformError HostFile::cutHere() {
  if (state_->use == State::Use::WriteProtected) return PlatformError::WriteProtected;
  if (state_->use != State::Use::Writing) return PlatformError::AccessDenied;
  // DOS cut with a write of zero bytes, which does nothing to a device, a FIFO or a terminal;
  // standard output's file takes the report at its position, as a pipe would.
  if (!identity().regularFile || state_->writesThroughStandard) return PlatformError::None;
  const off_t position = retryInterrupted([&] { return ::lseek(state_->descriptor, 0, SEEK_CUR); });
  if (position < 0) return fromErrno(errno);
  if (retryInterrupted([&] { return ::ftruncate(state_->descriptor, position); }) != 0) {
    return fromErrno(errno);
  }
  return PlatformError::None;
}

PlatformError HostFile::close() {
  const PlatformError closed = closeDescriptor(state_->descriptor);
  // The own descriptor's lock goes with it; standard output and error stay open for the
  // error lines that may follow.
  static_cast<void>(closeDescriptor(state_->ownDescriptor));
  state_->use = State::Use::Held;
  return closed;
}

}  // namespace korvante
