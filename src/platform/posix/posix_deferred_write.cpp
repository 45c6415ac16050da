#include "platform/posix/posix_deferred_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <string_view>

#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_file_identity.h"

namespace korvante {
namespace {

// A read-write descriptor of the file `handle` is open on: through /proc/self/fd, which
// finds the file whatever became of its name, else by the name it was opened with.
int reopenForWriting(int handle, const std::string& path, int access) {
  // Built in place: a write-out at the error end allocates nothing.
  std::array<char, 40> byHandle{};
  constexpr std::string_view directory = "/proc/self/fd/";
  std::copy(directory.begin(), directory.end(), byHandle.begin());
  std::to_chars(byHandle.data() + directory.size(), byHandle.data() + byHandle.size() - 1, handle);
  const auto reopen = [access](const char* name) {
    return retryInterrupted([&] { return ::open(name, access | O_CLOEXEC | O_NOCTTY); });
  };
  int fd = reopen(byHandle.data());
  if (fd < 0 && errno == ENOENT) fd = reopen(path.c_str());
  if (fd < 0) return -1;
  if (!sameFile(fd, handle)) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

}  // namespace

bool DeferredWriteAccess::appliesTo(const std::string& path) {
  struct stat status {};
  return retryInterrupted([&] { return ::stat(path.c_str(), &status); }) == 0 &&
         S_ISREG(status.st_mode);
}

int DeferredWriteAccess::writeRefusal(const std::string& path) {
  // The effective ids decide, as they do for open.
  if (retryInterrupted([&] { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS); }) ==
          0 ||
      errno == EROFS) {
    return 0;
  }
  return errno;
}

void DeferredWriteAccess::noteRead(int handle) {
  const auto identity = identityOfDescriptor(handle);
  if (identity && identity->regularFile) filesRead_.push_back(*identity);
}

bool DeferredWriteAccess::readBefore(const std::string& path) const {
  struct stat status {};
  if (retryInterrupted([&] { return ::stat(path.c_str(), &status); }) != 0) return false;
  return std::find(filesRead_.begin(), filesRead_.end(), identityOf(status)) != filesRead_.end();
}

void DeferredWriteAccess::remember(int handle, std::string path, bool namesOnly) {
  deferred_.push_back({handle, std::move(path), namesOnly});
}

PlatformError DeferredWriteAccess::grant(int handle) {
  const auto found = std::find_if(deferred_.begin(), deferred_.end(),
                                  [handle](const Deferred& d) { return d.handle == handle; });
  if (found == deferred_.end()) return PlatformError::None;
  // A handle that only names the file has no position; it never moved from the start.
  const int writable = reopenForWriting(handle, found->path, found->namesOnly ? O_WRONLY : O_RDWR);
  if (writable < 0) return fromErrno(errno);
  const off_t position =
      found->namesOnly ? 0 : retryInterrupted([&] { return ::lseek(handle, 0, SEEK_CUR); });
  // The new descriptor takes the handle's number, so the channel does not see the change.
  const bool moved = position >= 0 &&
                     retryInterrupted([&] { return ::lseek(writable, position, SEEK_SET); }) >= 0 &&
                     retryInterrupted([&] { return ::dup2(writable, handle); }) >= 0;
  const int error = errno;
  ::close(writable);
  if (!moved) return fromErrno(error);
  retryInterrupted([&] { return ::fcntl(handle, F_SETFD, FD_CLOEXEC); });
  deferred_.erase(found);
  return PlatformError::None;
}

void DeferredWriteAccess::forget(int handle) {
  std::erase_if(deferred_, [handle](const Deferred& d) { return d.handle == handle; });
}

}  // namespace korvante
