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

// As many links as one path walk of Linux follows; past them the open fails with ELOOP.
constexpr int mostLinksFollowed = 40;

#ifdef O_PATH
// A directory of the walk, opened only to look up its entries.
constexpr int lookUpOnly = O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
#else
constexpr int lookUpOnly = O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
#endif

bool isSharedDirectory(const struct stat& directory) {
  return S_ISDIR(directory.st_mode) && (directory.st_mode & S_ISVTX) != 0 &&
         (directory.st_mode & S_IWOTH) != 0;
}

int failed(int fd, int error) {
  if (fd >= 0) ::close(fd);
  errno = error;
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

// Whether `directory` holds the kernel's own links (/proc/self/fd/1), whose text names no
// path: only the kernel follows them.
bool holdsKernelLinks(int directory) {
#ifdef __linux__
  constexpr long procFileSystem = 0x9fa0;
  struct statfs fileSystem {};
  return retryInterrupted([&] { return ::fstatfs(directory, &fileSystem); }) == 0 &&
         static_cast<long>(fileSystem.f_type) == procFileSystem;
#else
  static_cast<void>(directory);
  return false;
#endif
}

// A walk of a name one part at a time, from the current or the root directory, as the
// kernel's walk goes but with every link followed here: each directory is looked at before an
// entry of it is used, so that no plant in a shared directory is followed or opened, whether
// the name reaches it directly, through links, or through a link planted for a directory.
class Walk {
 public:
  Walk(const std::string& path, int flags) : rest_(path), flags_(flags) {}
  ~Walk() {
    if (directory_ >= 0) ::close(directory_);
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  int open() {
    if (!startAt(rest_)) return -1;
    for (;;) {
      std::string part = nextPart();
      if (part.empty()) return openWaitingForLease(directory_, ".", flags_);
      const bool last = rest_.empty();
      int fd = -1;
      const Step step = last ? openLast(part, fd) : enter(part);
      if (step == Step::Done) return fd;
      if (step == Step::Failed) return -1;
    }
  }

 private:
  enum class Step { Done, Failed, Onward };

  // Starts from the root for an absolute `path`, else from the current directory.
  bool startAt(const std::string& path) {
    const bool fromRoot = !path.empty() && path.front() == '/';
    const int fd = retryInterrupted([&] { return ::open(fromRoot ? "/" : ".", lookUpOnly); });
    return fd >= 0 && takeDirectory(fd);
  }

  bool takeDirectory(int fd) {
    struct stat status {};
    if (retryInterrupted([&] { return ::fstat(fd, &status); }) != 0) {
      failed(fd, errno);
      return false;
    }
    if (directory_ >= 0) ::close(directory_);
    directory_ = fd;
    directoryStatus_ = status;
    shared_ = isSharedDirectory(status);
    return true;
  }

  // The next part of the name, taken from the rest; "" when none is left, a name that ends
  // with a slash keeping it on its last part, as the kernel's walk wants a directory there.
  std::string nextPart() {
    std::size_t start = rest_.find_first_not_of('/');
    if (start == std::string::npos) {
      rest_.clear();
      return {};
    }
    const std::size_t end = rest_.find('/', start);
    std::string part = rest_.substr(start, end == std::string::npos ? end : end - start);
    const std::size_t after = end == std::string::npos ? end : rest_.find_first_not_of('/', end);
    if (after == std::string::npos) {
      if (end != std::string::npos) part.push_back('/');
      rest_.clear();
    } else {
      rest_.erase(0, after);
    }
    return part;
  }

  // In a shared directory, the entry `part` as it stands, refused when it is a plant.
  bool lookAt(const std::string& part, struct stat& entry) const {
    const std::string name = part.back() == '/' ? part.substr(0, part.size() - 1) : part;
    if (retryInterrupted([&] {
          return ::fstatat(directory_, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW);
        }) != 0) {
      return false;
    }
    if (plantedInSharedDirectory(directoryStatus_, entry)) {
      errno = EACCES;
      return false;
    }
    return true;
  }

  // The walk goes on at what the link `part` leads to, or the kernel follows a link of its own.
  Step follow(const std::string& part, bool last, int& fd) {
    const std::string name = part.back() == '/' ? part.substr(0, part.size() - 1) : part;
    if (holdsKernelLinks(directory_)) {
      if (last) {
        fd = openWaitingForLease(directory_, part.c_str(), flags_);
        return Step::Done;
      }
      const int next =
          retryInterrupted([&] { return ::openat(directory_, name.c_str(), lookUpOnly); });
      return next >= 0 && takeDirectory(next) ? Step::Onward : Step::Failed;
    }
    std::string text;
    if (!readLinkText(directory_, name.c_str(), text)) return Step::Failed;
    if (linksLeft_-- == 0) {
      errno = ELOOP;
      return Step::Failed;
    }
    const bool slash = part.back() == '/';
    rest_ = text + (slash || !rest_.empty() ? "/" : "") + rest_;
    if (!text.empty() && text.front() == '/' && !startAt(text)) return Step::Failed;
    return Step::Onward;
  }

  // A directory on the way.
  Step enter(const std::string& part) {
    if (shared_) {
      struct stat entry {};
      if (!lookAt(part, entry)) return Step::Failed;
      int unused = -1;
      if (S_ISLNK(entry.st_mode)) return follow(part, false, unused);
    }
    const int next = retryInterrupted(
        [&] { return ::openat(directory_, part.c_str(), lookUpOnly | O_NOFOLLOW); });
    if (next >= 0) return takeDirectory(next) ? Step::Onward : Step::Failed;
    const int error = errno;
    if (shared_ || (error != ENOTDIR && error != ELOOP)) return Step::Failed;
    // A link, or no directory at all.
    struct stat entry {};
    if (retryInterrupted([&] {
          return ::fstatat(directory_, part.c_str(), &entry, AT_SYMLINK_NOFOLLOW);
        }) != 0 ||
        !S_ISLNK(entry.st_mode)) {
      errno = error;
      return Step::Failed;
    }
    int unused = -1;
    return follow(part, false, unused);
  }

  // The name's last part, opened with the caller's flags.
  Step openLast(const std::string& part, int& fd) {
    const bool creating = (flags_ & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
    const bool noFollow = (flags_ & O_NOFOLLOW) != 0;
    // A new file is made where the name stands, never through a link, and meets no plant.
    if (creating) {
      fd = openWaitingForLease(directory_, part.c_str(), flags_);
      return Step::Done;
    }
    if (shared_) {
      struct stat entry {};
      if (!lookAt(part, entry)) return Step::Failed;
      if (S_ISLNK(entry.st_mode) && !noFollow) return follow(part, true, fd);
      // Opened where it stands, and it must be the entry that was looked at.
      fd = openWaitingForLease(directory_, part.c_str(), flags_ | O_NOFOLLOW);
      if (fd < 0) return Step::Done;
      struct stat opened {};
      if (retryInterrupted([&] { return ::fstat(fd, &opened); }) != 0 ||
          opened.st_dev != entry.st_dev || opened.st_ino != entry.st_ino) {
        fd = failed(fd, EACCES);
      }
      return Step::Done;
    }
    if (noFollow) {
      fd = openWaitingForLease(directory_, part.c_str(), flags_);
      return Step::Done;
    }
    fd = openWaitingForLease(directory_, part.c_str(), flags_ | O_NOFOLLOW);
#ifdef O_PATH
    // A handle that only names its file is the link's own, where one stands.
    if (fd >= 0 && (flags_ & O_PATH) != 0) {
      struct stat entry {};
      if (retryInterrupted([&] { return ::fstat(fd, &entry); }) != 0) {
        fd = failed(fd, errno);
        return Step::Done;
      }
      if (!S_ISLNK(entry.st_mode)) return Step::Done;
      ::close(fd);
      fd = -1;
      return follow(part, true, fd);
    }
#endif
    if (fd >= 0 || errno != ELOOP) return Step::Done;
    struct stat entry {};
    const std::string name = part.back() == '/' ? part.substr(0, part.size() - 1) : part;
    if (retryInterrupted([&] {
          return ::fstatat(directory_, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW);
        }) == 0 &&
        S_ISLNK(entry.st_mode)) {
      return follow(part, true, fd);
    }
    // No longer a link: opened as it now stands.
    fd = openWaitingForLease(directory_, part.c_str(), flags_);
    return Step::Done;
  }

  std::string rest_;
  const int flags_;
  int directory_ = -1;
  struct stat directoryStatus_ {};
  bool shared_ = false;
  int linksLeft_ = mostLinksFollowed;
};

}  // namespace

bool plantedInSharedDirectory(const struct stat& directory, const struct stat& entry) {
  if (!isSharedDirectory(directory)) return false;
  if (!S_ISLNK(entry.st_mode) && !S_ISREG(entry.st_mode) && !S_ISFIFO(entry.st_mode)) {
    return false;
  }
  return entry.st_uid != ::geteuid() && entry.st_uid != directory.st_uid;
}

int openGuardingSharedDirectory(const std::string& path, int flags) {
  // An empty name is refused as the plain open refuses it.
  if (path.empty()) return openWaitingForLease(AT_FDCWD, path.c_str(), flags);
  int fd = -1;
  int error = 0;
  {
    Walk walk(path, flags);
    fd = walk.open();
    error = errno;
  }
  errno = error;
  return fd;
}

}  // namespace korvante
