#include "platform/posix/posix_shared_directory.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <climits>

#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_lease_wait.h"

namespace korvante {
namespace {

#ifdef O_PATH
// Opens the entry itself without following a link, reading, writing or waiting for a FIFO's
// other end: what it is and who owns it, with no effect on it.
constexpr int entryOnly = O_PATH | O_NOFOLLOW;
#endif

// As many links as one path walk of Linux follows; past them the open fails with ELOOP.
constexpr int mostLinksFollowed = 40;

int openFollowingLinks(const std::string& path, int flags, int linksLeft);

bool isSharedDirectory(const struct stat& directory) {
  return S_ISDIR(directory.st_mode) && (directory.st_mode & S_ISVTX) != 0 &&
         (directory.st_mode & S_IWOTH) != 0;
}

int refused(int fd) {
  if (fd >= 0) ::close(fd);
  errno = EACCES;
  return -1;
}

// The text of the link `name` in `directory` (with "", the link open as `directory`), or
// false with errno.
bool readLinkText(int directory, const char* name, std::string& text) {
  char buffer[PATH_MAX];
  const ssize_t length =
      retryInterrupted([&] { return ::readlinkat(directory, name, buffer, sizeof buffer); });
  if (length < 0) return false;
  if (static_cast<std::size_t>(length) == sizeof buffer) {
    errno = ENAMETOOLONG;
    return false;
  }
  text.assign(buffer, static_cast<std::size_t>(length));
  return true;
}

// Opens what the link at `path`, holding `text`, leads to: every link on the way is followed
// here, one at a time, so that a link in a shared directory that the open meets through
// another one (a chain, a report linked to /tmp) is looked at as the first one was.
int followLink(const std::string& path, const std::string& text, int flags, int linksLeft) {
  if (linksLeft == 0) {
    errno = ELOOP;
    return -1;
  }
  const auto slash = path.rfind('/');
  const bool fromLinksDirectory =
      !text.empty() && text.front() != '/' && slash != std::string::npos;
  return openFollowingLinks(fromLinksDirectory ? path.substr(0, slash + 1) + text : text, flags,
                            linksLeft - 1);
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
int openInSharedDirectory(int directoryFd, const struct stat& directory, const std::string& path,
                          const char* name, int flags, int linksLeft) {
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
  // A link found trustworthy is followed; anything else is opened where it stands, and must be
  // the entry that was looked at.
  if (S_ISLNK(entry.st_mode) && (flags & O_NOFOLLOW) == 0) {
    std::string text;
    const bool read = readLinkText(found, "", text);
    ::close(found);
    return read ? followLink(path, text, flags, linksLeft) : -1;
  }
  ::close(found);
  const int fd = openWaitingForLease(directoryFd, name, flags | O_NOFOLLOW);
  if (fd < 0) return fd;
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
    std::string text;
    if ((flags & O_NOFOLLOW) != 0 || !readLinkText(directoryFd, name, text)) return -1;
    return followLink(path, text, flags, linksLeft);
  }
  if (fd < 0) return -1;
  if (retryInterrupted([&] { return ::fstat(fd, &entry); }) != 0 ||
      plantedInSharedDirectory(directory, entry)) {
    return refused(fd);
  }
  return fd;
#endif
}

// Whether `directory` holds the kernel's own links (/proc/self/fd/1), whose text names no
// path: only the kernel follows them.
bool holdsKernelLinks(int directory) {
#ifdef __linux__
  constexpr long procFileSystem = 0x9fa0;
  struct statfs fileSystem {};
  return directory >= 0 &&
         retryInterrupted([&] { return ::fstatfs(directory, &fileSystem); }) == 0 &&
         static_cast<long>(fileSystem.f_type) == procFileSystem;
#else
  static_cast<void>(directory);
  return false;
#endif
}

// The open outside a shared directory (open as `directoryFd`, or -1): a link at the end of
// `path` is followed by followLink, the rest as any open follows it.
int openFollowingLinksElsewhere(int directoryFd, const std::string& path, int flags,
                                int linksLeft) {
  if ((flags & O_NOFOLLOW) != 0 || (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
    return openWaitingForLease(AT_FDCWD, path.c_str(), flags);
  }
  const auto follow = [&](const std::string& text) {
    return holdsKernelLinks(directoryFd) ? openWaitingForLease(AT_FDCWD, path.c_str(), flags)
                                         : followLink(path, text, flags, linksLeft);
  };
  int fd = openWaitingForLease(AT_FDCWD, path.c_str(), flags | O_NOFOLLOW);
  std::string text;
#ifdef O_PATH
  // A handle that only names its file is the link's own, where one stands.
  if (fd >= 0 && (flags & O_PATH) != 0) {
    struct stat entry {};
    if (retryInterrupted([&] { return ::fstat(fd, &entry); }) != 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return -1;
    }
    if (!S_ISLNK(entry.st_mode)) return fd;
    const bool read = readLinkText(fd, "", text);
    ::close(fd);
    return read ? follow(text) : -1;
  }
#endif
  if (fd >= 0 || errno != ELOOP) return fd;
  if (readLinkText(AT_FDCWD, path.c_str(), text)) return follow(text);
  // No longer a link: opened as it now stands.
  if (errno == EINVAL) return openWaitingForLease(AT_FDCWD, path.c_str(), flags);
  return -1;
}

int openFollowingLinks(const std::string& path, int flags, int linksLeft) {
  std::size_t nameAt = 0;
  const int directoryFd = path.empty() ? -1 : openDirectoryOf(path, nameAt);
  struct stat directory {};
  // A directory that cannot be opened or a name without a last part gives the plain open's
  // answer, error included.
  if (directoryFd < 0 || nameAt == path.size() ||
      retryInterrupted([&] { return ::fstat(directoryFd, &directory); }) != 0 ||
      !isSharedDirectory(directory)) {
    const int fd = openFollowingLinksElsewhere(directoryFd, path, flags, linksLeft);
    const int error = errno;
    if (directoryFd >= 0) ::close(directoryFd);
    errno = error;
    return fd;
  }
  const int fd =
      openInSharedDirectory(directoryFd, directory, path, path.c_str() + nameAt, flags, linksLeft);
  const int error = errno;
  ::close(directoryFd);
  errno = error;
  return fd;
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
  return openFollowingLinks(path, flags, mostLinksFollowed);
}

}  // namespace korvante
