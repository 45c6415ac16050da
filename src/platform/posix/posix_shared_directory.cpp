#include "platform/posix/posix_shared_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_lease_wait.h"

namespace korvante {
namespace {

#ifdef O_PATH
// Opens the entry itself without following a link, reading, writing or waiting for a FIFO's
// other end: what it is and who owns it, with no effect on it.
constexpr int entryOnly = O_PATH | O_NOFOLLOW;
#endif

bool isSharedDirectory(const struct stat& directory) {
  return S_ISDIR(directory.st_mode) && (directory.st_mode & S_ISVTX) != 0 &&
         (directory.st_mode & S_IWOTH) != 0;
}

int refused(int fd) {
  if (fd >= 0) ::close(fd);
  errno = EACCES;
  return -1;
}

// The directory part of `path` opened for looking up its entries, and the last part's offset.
int openDirectoryOf(const std::string& path, std::size_t& nameAt) {
  const auto slash = path.rfind('/');
  nameAt = slash == std::string::npos ? 0 : slash + 1;
  const std::string directory =
      slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
#ifdef O_PATH
  constexpr int lookUpOnly = O_PATH;
#else
  constexpr int lookUpOnly = O_RDONLY;
#endif
  return retryInterrupted(
      [&] { return ::open(directory.c_str(), lookUpOnly | O_DIRECTORY | O_CLOEXEC | O_NOCTTY); });
}

// The open in a shared directory `directory` (open as `directoryFd`) of its entry `name`.
int openInSharedDirectory(int directoryFd, const struct stat& directory, const char* name,
                          int flags) {
  // A new file is made where the name stands, never through a link, and meets no plant.
  if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
    return openWaitingForLease(directoryFd, name, flags);
  }
  struct stat entry {};
#ifdef O_PATH
  const int found = retryInterrupted([&] { return ::openat(directoryFd, name, entryOnly); });
  if (found < 0) return -1;
  if (retryInterrupted([&] { return ::fstat(found, &entry); }) != 0 ||
      plantedInSharedDirectory(directory, entry)) {
    return refused(found);
  }
  ::close(found);
  // A link found trustworthy is followed; anything else is opened where it stands, and must be
  // the entry that was looked at.
  const bool link = S_ISLNK(entry.st_mode);
  const int fd = openWaitingForLease(directoryFd, name, link ? flags : flags | O_NOFOLLOW);
  if (fd < 0 || link) return fd;
  struct stat opened {};
  if (retryInterrupted([&] { return ::fstat(fd, &opened); }) != 0 ||
      opened.st_dev != entry.st_dev || opened.st_ino != entry.st_ino) {
    return refused(fd);
  }
  return fd;
#else
  // Without a way to open the entry alone, it is opened and then looked at, a link first alone.
  int fd = openWaitingForLease(directoryFd, name, flags | O_NOFOLLOW);
  if (fd < 0 && errno == ELOOP) {
    if (retryInterrupted(
            [&] { return ::fstatat(directoryFd, name, &entry, AT_SYMLINK_NOFOLLOW); }) != 0 ||
        plantedInSharedDirectory(directory, entry)) {
      return refused(-1);
    }
    return openWaitingForLease(directoryFd, name, flags);
  }
  if (fd < 0) return -1;
  if (retryInterrupted([&] { return ::fstat(fd, &entry); }) != 0 ||
      plantedInSharedDirectory(directory, entry)) {
    return refused(fd);
  }
  return fd;
#endif
}

}  // namespace

bool plantedInSharedDirectory(const struct stat& directory, const struct stat& entry) {
  if (!isSharedDirectory(directory)) return false;
  if (!S_ISLNK(entry.st_mode) && !S_ISREG(entry.st_mode) && !S_ISFIFO(entry.st_mode)) {
    return false;
  }
  return entry.st_uid != ::geteuid() && entry.st_uid != directory.st_uid;
}

int openGuardingSharedDirectory(const std::string& path, int flags) {
  std::size_t nameAt = 0;
  const int directoryFd = path.empty() ? -1 : openDirectoryOf(path, nameAt);
  struct stat directory {};
  // A directory that cannot be opened or a name without a last part gives the plain open's
  // answer, error included.
  if (directoryFd < 0 || nameAt == path.size() ||
      retryInterrupted([&] { return ::fstat(directoryFd, &directory); }) != 0 ||
      !isSharedDirectory(directory)) {
    if (directoryFd >= 0) ::close(directoryFd);
    return openWaitingForLease(AT_FDCWD, path.c_str(), flags);
  }
  const int fd = openInSharedDirectory(directoryFd, directory, path.c_str() + nameAt, flags);
  const int error = errno;
  ::close(directoryFd);
  errno = error;
  return fd;
}

}  // namespace korvante
