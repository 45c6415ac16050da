#include "platform/posix/posix_walk.h"

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <string_view>

#include "platform/ascii_case.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_file_identity.h"
#include "platform/posix/posix_lease_wait.h"
#include "platform/posix/posix_names.h"
#include "platform/posix/posix_sticky_directory.h"

namespace korvante {
namespace {

// As many links as one path walk of Linux follows; past them the open fails with ELOOP.
constexpr int mostLinksFollowed = 40;

// The walk looks at every entry through a descriptor that gives no access to it, and knows
// the kernel's own links by their file system: both are Linux's.
#if !defined(__linux__) || !defined(O_PATH)
#error "the walk of a name needs Linux's O_PATH (Linux 2.6.39 or later)"
#endif

// An entry of the walk, opened only to be looked at and looked up in.
constexpr int lookUpOnly = O_PATH | O_CLOEXEC | O_NOCTTY;
// A directory of the walk opened to be listed too.
constexpr int listable = O_RDONLY | O_CLOEXEC | O_NOCTTY;

int failed(int fd, int error) {
  static_cast<void>(closeDescriptor(fd));
  errno = error;
  return -1;
}

bool statusOf(int fd, struct stat& status) {
  return retryInterrupted([&] { return ::fstat(fd, &status); }) == 0;
}

// Opens `name` in `directory` with `flags` and looks at what it opened: its descriptor, else
// -1 with errno.
int openAndLook(int directory, const char* name, int flags, struct stat& status) {
  const int fd = retryInterrupted([&] { return ::openat(directory, name, flags); });
  if (fd < 0 || statusOf(fd, status)) return fd;
  return failed(fd, errno);
}

// The text of the link `name` in `directory`, or false with errno.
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
  constexpr long procFileSystem = 0x9fa0;
  struct statfs fileSystem {};
  return retryInterrupted([&] { return ::fstatfs(directory, &fileSystem); }) == 0 &&
         static_cast<long>(fileSystem.f_type) == procFileSystem;
}

// The name of the file that `fd` has open, in /proc; built in place, as the error end's
// write-out allocates nothing.
struct ProcName {
  explicit ProcName(int fd) {
    constexpr std::string_view directory = "/proc/self/fd/";
    std::copy(directory.begin(), directory.end(), text.begin());
    std::to_chars(text.data() + directory.size(), text.data() + text.size() - 1, fd);
  }
  std::array<char, 40> text{};
};

// Whether /proc shows the descriptor `fd` as its link, which costs no descriptor to ask.
bool procShows(int fd) {
  const ProcName byDescriptor(fd);
  struct stat link {};
  return retryInterrupted([&] { return ::lstat(byDescriptor.text.data(), &link); }) == 0;
}

}  // namespace

// The walk, as the kernel's goes, from the current or the root directory.
class ReachedEntry::Walk {
 public:
  Walk(ReachedEntry& entry, const std::string& path) : entry_(entry), rest_(path) {}

  // To the last part of the name, which `last` then takes; false with errno.
  template <typename Last>
  bool toLastPart(Last&& last) {
    if (!startAt(rest_)) return false;
    // An empty name is a missing entry of the current directory, where the walk starts.
    if (rest_.empty()) {
      entry_.directoryFound_ = true;
      errno = ENOENT;
      return false;
    }
    for (;;) {
      std::string part = nextPart();
      // The name ends at a directory of the walk itself ("/").
      if (part.empty()) part = "./";
      const Step step = rest_.empty() ? last(part) : enter(part);
      if (step == Step::Done) return true;
      if (step == Step::Failed) return false;
    }
  }

  enum class Step { Done, Failed, Onward };

  // The last part reached where it stands, a link followed unless `followLink` is false. The
  // given name's last part is found in any case.
  Step reachLast(const std::string& part, bool followLink) {
    const bool slash = part.back() == '/';
    std::string name = withoutSlash(part);
    struct stat status {};
    int fd = -1;
    if (givenLastPart(part)) entry_.directoryFound_ = true;
    if (!lookAt(name, fd, status)) {
      if (errno != ENOENT || !givenLastPart(part)) return Step::Failed;
      const auto spelling = entryInAnyCase(name);
      if (!spelling || *spelling == name) {
        errno = ENOENT;
        return Step::Failed;
      }
      name = *spelling;
      if (!lookAt(name, fd, status)) return Step::Failed;
    }
    if (S_ISLNK(status.st_mode) && (followLink || slash)) {
      static_cast<void>(closeDescriptor(fd));
      return follow(part, true);
    }
    if (slash && !S_ISDIR(status.st_mode)) {
      failed(fd, ENOTDIR);
      return Step::Failed;
    }
    entry_.entry_ = fd;
    entry_.name_ = name;
    entry_.status_ = status;
    return Step::Done;
  }

  // The entry a creation of the last part `part` makes or finds: for the given name's last
  // part, the one it takes in any case, else the name as given.
  std::string entryToCreate(const std::string& part) {
    if (!givenLastPart(part)) return part;
    entry_.directoryFound_ = true;
    return entryInAnyCase(part).value_or(part);
  }

 private:
  // Whether `part` is the last part of the name as given, not of a link's text nor a directory
  // named with a slash at its end: only that part is found in any case, as DOS found it.
  bool givenLastPart(const std::string& part) const { return lastPartGiven_ && part.back() != '/'; }

  // DOS names are case-insensitive, and files copied from DOS often arrive in upper case: the
  // entry of the walk's directory that `SpellingChoice` takes for `name` (its own spelling
  // first), listed from the walk's own directory. A directory that may be entered but not
  // listed (a drop box) still finds the spellings that data from DOS carries: the name as
  // given, in upper case, then in lower case. Nothing when no entry matches.
  std::optional<std::string> entryInAnyCase(const std::string& name) const {
    if (const auto listed = korvante::entryInAnyCase(listingOfDirectory(), name)) {
      if (listed->empty()) return std::nullopt;
      return listed;
    }
    for (char (*const spell)(char) : {keepCase, asciiUpperCase, asciiLowerCase}) {
      std::string spelling;
      for (const char c : name) spelling.push_back(spell(c));
      struct stat status {};
      if (retryInterrupted([&] {
            return ::fstatat(entry_.directory_, spelling.c_str(), &status, AT_SYMLINK_NOFOLLOW);
          }) == 0) {
        return spelling;
      }
    }
    return std::nullopt;
  }

  static char keepCase(char c) { return c; }

  // A descriptor to list the walk's directory through, for the listing to own: a duplicate of
  // the walk's own where that may be read, else the directory opened for reading from it.
  int listingOfDirectory() const {
    if (entry_.directoryReadable_) {
      return retryInterrupted(
          [&] { return ::fcntl(entry_.directory_, F_DUPFD_CLOEXEC, STDERR_FILENO + 1); });
    }
    return retryInterrupted(
        [&] { return ::openat(entry_.directory_, ".", listable | O_DIRECTORY); });
  }

  static std::string withoutSlash(const std::string& part) {
    return part.back() == '/' ? part.substr(0, part.size() - 1) : part;
  }

  // Starts from the root for an absolute `path`, else from the current directory: open for
  // reading where it may be read, so that a name's last part in it is listed from the walk's
  // own descriptor, else only to be looked up in.
  bool startAt(const std::string& path) {
    const char* const start = !path.empty() && path.front() == '/' ? "/" : ".";
    struct stat status {};
    int fd = openAndLook(AT_FDCWD, start, listable | O_DIRECTORY, status);
    const bool readable = fd >= 0;
    if (fd < 0 && errno == EACCES) {
      fd = openAndLook(AT_FDCWD, start, lookUpOnly | O_DIRECTORY, status);
    }
    if (fd < 0) return false;
    takeDirectory(fd, status, readable);
    return true;
  }

  void takeDirectory(int fd, const struct stat& status, bool readable) {
    static_cast<void>(closeDescriptor(entry_.directory_));
    entry_.directory_ = fd;
    entry_.directoryStatus_ = status;
    entry_.directoryReadable_ = readable;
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

  // The entry `name` as it stands, not followed, with its status, by a descriptor without
  // access (`fd`). A link that is another user's plant is refused with EACCES: no walk
  // follows it. What else stands there is judged by the open, on the facts of its look.
  bool lookAt(const std::string& name, int& fd, struct stat& status) const {
    fd = openAndLook(entry_.directory_, name.c_str(), lookUpOnly | O_NOFOLLOW, status);
    if (fd < 0) return false;
    if (S_ISLNK(status.st_mode) && plantedInSharedDirectory(entry_.directoryStatus_, status)) {
      failed(fd, EACCES);
      return false;
    }
    return true;
  }

  // The walk goes on at what the link `part` leads to, or the kernel follows a link of its own.
  Step follow(const std::string& part, bool last) {
    const std::string name = withoutSlash(part);
    if (holdsKernelLinks(entry_.directory_)) {
      struct stat status {};
      const int fd = openAndLook(entry_.directory_, name.c_str(), lookUpOnly, status);
      if (fd < 0) return Step::Failed;
      if (!last) return intoDirectory(fd, status);
      entry_.entry_ = fd;
      entry_.name_ = name;
      entry_.status_ = status;
      entry_.kernelLink_ = true;
      return Step::Done;
    }
    std::string text;
    if (!readLinkText(entry_.directory_, name.c_str(), text)) return Step::Failed;
    if (linksLeft_-- == 0) {
      errno = ELOOP;
      return Step::Failed;
    }
    const bool slash = part.back() == '/';
    if (last) lastPartGiven_ = false;
    rest_ = text + (slash || !rest_.empty() ? "/" : "") + rest_;
    if (!text.empty() && text.front() == '/' && !startAt(text)) return Step::Failed;
    return Step::Onward;
  }

  // The directory looked at as `status`, open as `fd`, becomes the walk's.
  Step intoDirectory(int fd, const struct stat& status) {
    if (!S_ISDIR(status.st_mode)) {
      failed(fd, ENOTDIR);
      return Step::Failed;
    }
    takeDirectory(fd, status, false);
    return Step::Onward;
  }

  // A directory on the way.
  Step enter(const std::string& part) {
    int fd = -1;
    struct stat status {};
    if (!lookAt(part, fd, status)) return Step::Failed;
    if (S_ISLNK(status.st_mode)) {
      static_cast<void>(closeDescriptor(fd));
      return follow(part, false);
    }
    return intoDirectory(fd, status);
  }

  ReachedEntry& entry_;
  std::string rest_;
  int linksLeft_ = mostLinksFollowed;
  bool lastPartGiven_ = true;
};

ReachedEntry::~ReachedEntry() {
  const int error = errno;
  static_cast<void>(closeDescriptor(entry_));
  static_cast<void>(closeDescriptor(directory_));
  errno = error;
}

bool ReachedEntry::reach(const std::string& path, bool followLastLink) {
  Walk walk(*this, path);
  return walk.toLastPart(
      [&](const std::string& part) { return walk.reachLast(part, followLastLink); });
}

int ReachedEntry::create(const std::string& path, int flags) {
  int fd = -1;
  Walk walk(*this, path);
  const bool walked = walk.toLastPart([&](const std::string& part) {
    // A dangling link in another spelling is the name's entry too: nothing is made beside it.
    const std::string name = walk.entryToCreate(part);
    fd = retryInterrupted(
        [&] { return ::openat(directory_, name.c_str(), flags | O_NOFOLLOW, 0666); });
    if (fd >= 0 || errno != EEXIST) return fd >= 0 ? Walk::Step::Done : Walk::Step::Failed;
    // Made since, or there all along behind a link or as a directory: looked at, not followed.
    if (walk.reachLast(name, false) == Walk::Step::Done) errno = EEXIST;
    return Walk::Step::Failed;
  });
  return walked ? fd : -1;
}

int ReachedEntry::access(int mode) const {
  // The effective ids decide, as they do for open.
  if (entry_ >= 0) {
    const ProcName byDescriptor(entry_);
    if (retryInterrupted([&] {
          return ::faccessat(AT_FDCWD, byDescriptor.text.data(), mode, AT_EACCESS);
        }) == 0) {
      return 0;
    }
    if (errno != ENOENT) return errno;
  }
  if (retryInterrupted([&] { return ::faccessat(directory_, name_.c_str(), mode, AT_EACCESS); }) ==
      0) {
    return 0;
  }
  return errno;
}

int ReachedEntry::open(int flags) {
  // A link that was not followed opens as O_NOFOLLOW would have it.
  if (S_ISLNK(status_.st_mode)) {
    errno = ELOOP;
    return -1;
  }
  // The reached file itself, whatever became of its name: it needs no second look. The
  // directory is let go first, and the entry once its file is open, so that an open holds no
  // more descriptors at once than a plain open beside its directory did: with two free, a
  // run still opens its files and writes through standard output's descriptor.
  if (entry_ >= 0 && procShows(entry_)) {
    if (!keepDirectory_) static_cast<void>(closeDescriptor(directory_));
    const ProcName byDescriptor(entry_);
    const int fd = openWaitingForLease(AT_FDCWD, byDescriptor.text.data(), flags & ~O_NOFOLLOW);
    if (fd >= 0) static_cast<void>(closeDescriptor(entry_));
    return fd;
  }
  // Without /proc, the name opened where it stands, and it must be the entry reached; the
  // entry's own descriptor opens nothing then and goes first, as the directory goes above.
  static_cast<void>(closeDescriptor(entry_));
  const int fd =
      openWaitingForLease(directory_, name_.c_str(), flags | (kernelLink_ ? 0 : O_NOFOLLOW));
  struct stat opened {};
  if (fd < 0 || !statusOf(fd, opened)) return failed(fd, errno);
  if (identityOf(opened) != identityOf(status_)) return failed(fd, EACCES);
  if (!keepDirectory_) static_cast<void>(closeDescriptor(directory_));
  return fd;
}

EntryFacts ReachedEntry::facts() const {
  return {.identity = identityOf(status_),
          .directory = S_ISDIR(status_.st_mode),
          .readOnlyAttribute = S_ISREG(status_.st_mode) && (status_.st_mode & S_IWUSR) == 0,
          .nameForAnotherFile = S_ISLNK(status_.st_mode),
          .inSharedDirectory = isSharedDirectory(directoryStatus_),
          .ownedByAnotherThere = plantedInSharedDirectory(directoryStatus_, status_),
          .names = static_cast<std::uint64_t>(status_.st_nlink)};
}

}  // namespace korvante
