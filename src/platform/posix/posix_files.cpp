// Plain files and the current directory on a POSIX system, with what DOS guaranteed about
// them given back: full paths, names in any case, the read-only attribute, write-protected disks,
// devices that no cut touches, no creation through a link, one writer of a file at a time, no
// write access for a file that is only read, standard output's file written through it, opens
// that wait for a lease holder as long as the kernel's break time and no longer, and no plant
// of another user in a shared directory followed, written or read.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/posix/posix_console.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_file_identity.h"
#include "platform/posix/posix_names.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/posix_shared_directory.h"
#include "platform/posix_path.h"

namespace korvante {
namespace {

// Record positions reach 4 GiB; the positioned read takes them as off_t.
static_assert(sizeof(off_t) >= 8, "off_t must hold positions past 4 GiB");

bool statOf(const std::string& path, struct stat& status) {
  return retryInterrupted([&] { return ::stat(path.c_str(), &status); }) == 0;
}

bool linkStatOf(const std::string& path, struct stat& status) {
  return retryInterrupted([&] { return ::lstat(path.c_str(), &status); }) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat status {};
  return statOf(path, status) && S_ISDIR(status.st_mode);
}

// POSIX says ENOENT both for a missing file and a missing directory on its way; DOS told
// them apart, so look at the directory part of the name.
PlatformError missingFileOrPath(std::string_view name) {
  return isDirectory(directoryToList(name)) ? PlatformError::FileNotFound
                                            : PlatformError::PathNotFound;
}

PlatformError openError(std::string_view name, int error) {
  return error == ENOENT ? missingFileOrPath(name) : fromErrno(error);
}

// A regular file whose owner-write bit is clear: DOS's read-only attribute, which refused
// writing to everyone, so root feels the owner's bit too.
bool hasReadOnlyAttribute(const struct stat& status) {
  return S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0;
}

bool isReadOnlyFile(const std::string& path) {
  struct stat status {};
  return statOf(path, status) && hasReadOnlyAttribute(status);
}

// The open itself must not wait for the other end of a FIFO; `O_NONBLOCK` goes again after.
// A lease holder is waited for as by any program's open, up to the kernel's break time, and a
// plant in a shared directory is refused.
int openDescriptor(const std::string& path, int flags) {
  return openGuardingSharedDirectory(path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

void closeDescriptor(int fd) {
  // Linux releases the descriptor even when close reports EINTR; never close it twice.
  ::close(fd);
}

void blockingAgain(int fd) {
  const int statusFlags = retryInterrupted([&] { return ::fcntl(fd, F_GETFL); });
  if (statusFlags >= 0) {
    retryInterrupted([&] { return ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK); });
  }
}

// A file on a write-protected disk that was opened for output has a handle for reading only,
// on a file system mounted read-only.
bool isWriteProtected(int fd) {
  const int statusFlags = retryInterrupted([&] { return ::fcntl(fd, F_GETFL); });
  if (statusFlags < 0 || (statusFlags & O_ACCMODE) != O_RDONLY) return false;
  struct statvfs fileSystem {};
  return retryInterrupted([&] { return ::fstatvfs(fd, &fileSystem); }) == 0 &&
         (fileSystem.f_flag & ST_RDONLY) != 0;
}

// DOS created files with ordinary attributes, never read-only: a umask that clears the
// owner's write bit would make the new file refuse the very run that made it. The other bits
// stay as the umask (or a default ACL) made them.
void writableByItsOwner(int fd) {
  struct stat status {};
  if (retryInterrupted([&] { return ::fstat(fd, &status); }) != 0) return;
  if ((status.st_mode & S_IWUSR) != 0) return;
  retryInterrupted([&] { return ::fchmod(fd, (status.st_mode & 07777) | S_IWUSR); });
}

// Whether another run holds the file open for output: DOS's sharing rules let only one
// program write a file. The lock goes with the descriptor's close.
bool lockedElsewhere(int fd) {
  const int locked = retryInterrupted([&] { return ::flock(fd, LOCK_EX | LOCK_NB); });
  return locked != 0 && errno == EWOULDBLOCK;
}

}  // namespace

PlatformResult<std::string> PosixPlatform::fullPath(std::string_view name) {
  std::string current;
  if (!isAbsolutePosixName(name)) {
    current.assign(PATH_MAX, '\0');
    if (retryInterrupted([&] { return ::getcwd(current.data(), current.size()); }) == nullptr) {
      return {{}, fullPathErrorFromErrno(errno)};
    }
    current.resize(std::char_traits<char>::length(current.c_str()));
  }
  auto path = joinedPosixPath(current, name);
  if (!path) return {{}, PlatformError::NameTooLong};
  return {std::move(*path), PlatformError::None};
}

PlatformResult<FileHandle> PosixPlatform::createFile(std::string_view name) {
  // A dangling link in another spelling is the name's entry too: nothing is created beside it.
  const std::string path = nameInDirectory(name);
  // Exclusive, so that nothing is ever created through a symbolic link, dangling or not.
  int fd = openDescriptor(path, O_WRONLY | O_CREAT | O_EXCL);
  if (fd >= 0) {
    writableByItsOwner(fd);
  } else if (errno == EEXIST) {
    struct stat status {};
    if (linkStatOf(path, status) && (S_ISLNK(status.st_mode) || S_ISDIR(status.st_mode))) {
      return {-1, PlatformError::AccessDenied};
    }
    // Made by someone else since the open that found it missing: left as it is.
    fd = openDescriptor(path, O_RDONLY | O_NOFOLLOW);
  }
  if (fd < 0) return {-1, creationCondition(openError(name, errno))};
  return {fd, PlatformError::None};
}

PlatformResult<FileHandle> PosixPlatform::openFile(std::string_view name, AccessMode mode) {
  std::string path = nameInDirectory(name);
  // An output open of a file the run has read (the user file, through a link) is refused by
  // the channels; it takes no write open before that either, which the host would show.
  const bool readBefore = mode == AccessMode::WriteOnly && deferredWrites_.readBefore(path);
  const bool deferWrite =
      (mode == AccessMode::ReadWrite || readBefore) && DeferredWriteAccess::appliesTo(path);
  const int flags = deferWrite                      ? O_RDONLY
                    : mode == AccessMode::ReadWrite ? O_RDWR
                    : mode == AccessMode::WriteOnly ? O_WRONLY
                                                    : O_RDONLY;
  // The read-only attribute refuses before any open for writing too: root's would be granted,
  // and a write open shows to the host even when it is refused after.
  if (mode != AccessMode::ReadOnly && isReadOnlyFile(path)) {
    return {-1, PlatformError::AccessDenied};
  }
  // Room to remember the handle comes first, so that a heap that gives none leaves nothing open.
  deferredWrites_.reserveOne();
  standardFileRoutes_.reserveOne();
  // Refused as the open for writing would be, before anything is opened: even a refused write
  // open shows to the host (an audit rule logs it).
  if (deferWrite || (mode == AccessMode::WriteOnly && DeferredWriteAccess::appliesTo(path))) {
    if (const int refusal = DeferredWriteAccess::writeRefusal(path); refusal != 0) {
      return {-1, openError(path, refusal)};
    }
  }
  int fd = openDescriptor(path, flags);
  // A file its user may write but not read (one made under umask 0777): the read-write open
  // would give way to a write-only one, which is as visible as any; a handle that only names
  // the file fails the first read the same way and takes its write access when first asked.
  bool namesOnly = false;
#ifdef O_PATH
  if (fd < 0 && errno == EACCES && deferWrite) {
    fd = openDescriptor(path, O_PATH);
    namesOnly = fd >= 0;
    if (!namesOnly) errno = EACCES;
  }
#endif
  // A write-protected disk let DOS open an existing file for writing and refused the first
  // write: open it for reading, which the first write or cut then finds.
  if (fd < 0 && errno == EROFS && mode != AccessMode::ReadOnly) fd = openDescriptor(path, O_RDONLY);
  // No open reaches a socket, not even the one that standard output is (/dev/stdout under a
  // service manager); the report goes through standard output's descriptor then.
  if (fd < 0 && errno == ENXIO && mode == AccessMode::WriteOnly) {
    if (const int routed = standardFileRoutes_.routeToSocket(path); routed >= 0) {
      return {routed, PlatformError::None};
    }
    errno = ENXIO;
  }
  if (fd < 0) return {-1, openError(path, errno)};
  const auto refuse = [fd](PlatformError error) -> PlatformResult<FileHandle> {
    closeDescriptor(fd);
    return {-1, error};
  };
  struct stat status {};
  if (retryInterrupted([&] { return ::fstat(fd, &status); }) != 0) return refuse(fromErrno(errno));
  if (S_ISDIR(status.st_mode)) return refuse(PlatformError::AccessDenied);
  const bool regular = S_ISREG(status.st_mode);
  if (mode != AccessMode::ReadOnly && hasReadOnlyAttribute(status)) {
    return refuse(PlatformError::AccessDenied);
  }
  // Only a regular file holds data to lose: devices and FIFOs may be written by several.
  if (regular && mode == AccessMode::WriteOnly && lockedElsewhere(fd)) {
    return refuse(PlatformError::SharingViolation);
  }
  blockingAgain(fd);
  if (mode != AccessMode::WriteOnly) deferredWrites_.noteRead(fd);
  if (deferWrite) deferredWrites_.remember(fd, std::move(path), namesOnly);
  if (mode == AccessMode::WriteOnly && regular) {
    const int routed = standardFileRoutes_.route(fd);
    if (routed < 0) return refuse(fromErrno(errno));
    fd = routed;
  }
  return {fd, PlatformError::None};
}

PlatformError PosixPlatform::closeFile(FileHandle handle) {
  deferredWrites_.forget(handle);
  standardFileRoutes_.release(handle);
  if (::close(handle) != 0 && errno != EINTR) return fromErrno(errno);
  return PlatformError::None;
}

PlatformResult<FileIdentity> PosixPlatform::fileIdentity(FileHandle handle) {
  const auto identity = identityOfDescriptor(handle);
  if (!identity) return {{}, fromErrno(errno)};
  return {*identity, PlatformError::None};
}

PlatformResult<std::size_t> PosixPlatform::readAt(FileHandle handle, std::uint64_t position,
                                                  std::span<std::uint8_t> destination) {
  // One read per record: a regular file gives fewer bytes than asked only at its end.
  ssize_t n = retryInterrupted([&] {
    return ::pread(handle, destination.data(), destination.size(), static_cast<off_t>(position));
  });
  // A pipe or a terminal has no positions: it gives what comes next, as a DOS device did.
  if (n < 0 && errno == ESPIPE) {
    n = retryInterrupted([&] { return ::read(handle, destination.data(), destination.size()); });
  }
  if (n < 0) return {0, fromErrno(errno)};
  return {static_cast<std::size_t>(n), PlatformError::None};
}

WriteResult PosixPlatform::write(FileHandle handle, std::span<const std::uint8_t> bytes) {
  if (isWriteProtected(handle)) return {0, PlatformError::WriteProtected};
  if (const PlatformError granted = deferredWrites_.grant(handle); granted != PlatformError::None) {
    return {0, granted};
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        retryInterrupted([&] { return ::write(handle, bytes.data() + done, bytes.size() - done); });
    // Standard output's socket, written through, may have been left non-blocking.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitUntilReady(handle, POLLOUT)) {
      continue;
    }
    if (n < 0) return {done, fromErrno(errno)};
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return {done, PlatformError::None};
}

PlatformResult<std::uint64_t> PosixPlatform::fileLength(FileHandle handle) {
  struct stat status {};
  if (retryInterrupted([&] { return ::fstat(handle, &status); }) != 0) {
    return {0, fromErrno(errno)};
  }
  return {static_cast<std::uint64_t>(status.st_size), PlatformError::None};
}

PlatformError PosixPlatform::truncateHere(FileHandle handle) {
  if (isWriteProtected(handle)) return PlatformError::WriteProtected;
  // Standard output's file takes the report at its position, as a pipe would: never cut.
  if (standardFileRoutes_.writesThrough(handle)) return PlatformError::None;
  if (const PlatformError granted = deferredWrites_.grant(handle); granted != PlatformError::None) {
    return granted;
  }
  struct stat status {};
  if (retryInterrupted([&] { return ::fstat(handle, &status); }) != 0) return fromErrno(errno);
  // DOS cut with a write of zero bytes, which does nothing to a device, a FIFO or a terminal.
  if (!S_ISREG(status.st_mode)) return PlatformError::None;
  const off_t position = retryInterrupted([&] { return ::lseek(handle, 0, SEEK_CUR); });
  if (position < 0) return fromErrno(errno);
  if (retryInterrupted([&] { return ::ftruncate(handle, position); }) != 0) {
    return fromErrno(errno);
  }
  return PlatformError::None;
}

}  // namespace korvante
