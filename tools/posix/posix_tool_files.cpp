// The user file written whole on a POSIX host: a new file beside the old one, synced, then
// renamed over the name (rename(2) replaces atomically: a reader opens the old file or the new
// one). Without replacing, the new file takes the name only where none stands, in one step
// (renameat2's RENAME_NOREPLACE, or link(2) where the file system has no such rename).
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_names.h"
#include "platform/posix/posix_walk.h"
#include "tools/tool_files.h"

namespace korvante::tools {
namespace {

constexpr int signalsThatRemoveTheNewFile[] = {SIGINT, SIGTERM, SIGHUP};

// The new file's name while it is not yet in place, for the signal handler, which may not
// allocate; empty when there is none.
char newFileName[PATH_MAX + 32];
volatile sig_atomic_t newFileNamed = 0;

extern "C" void removeNewFileAndEnd(int signalNumber) {
  if (newFileNamed != 0) ::unlink(newFileName);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

// The new file beside `target`, removed again on every way out but its rename into place, a
// terminating signal included.
class NewFile {
 public:
  explicit NewFile(const std::string& target) {
    const auto slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string pattern = directory + "." + base + ".new-XXXXXX";
    if (pattern.size() >= sizeof newFileName) {
      errno = ENAMETOOLONG;
      return;
    }
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signalNumber : signalsThatRemoveTheNewFile) sigaddset(&blocked, signalNumber);
    ::sigprocmask(SIG_BLOCK, &blocked, &formerMask_);
    struct sigaction action {};
    action.sa_handler = removeNewFileAndEnd;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(signalsThatRemoveTheNewFile); ++i) {
      struct sigaction former {};
      ::sigaction(signalsThatRemoveTheNewFile[i], nullptr, &former);
      // A signal that was ignored when the tool started stays ignored.
      saved_[i] = former.sa_handler != SIG_IGN &&
                  ::sigaction(signalsThatRemoveTheNewFile[i], &action, &formerActions_[i]) == 0;
    }
    std::memcpy(newFileName, pattern.c_str(), pattern.size() + 1);
    fd_ = ::mkostemp(newFileName, O_CLOEXEC);
    const int error = errno;
    newFileNamed = fd_ >= 0 ? 1 : 0;
    path_ = newFileName;
    ::sigprocmask(SIG_SETMASK, &formerMask_, nullptr);
    errno = error;
  }
  ~NewFile() {
    if (fd_ >= 0) ::close(fd_);
    blockSignals();
    if (newFileNamed != 0) ::unlink(newFileName);
    newFileNamed = 0;
    for (std::size_t i = 0; i < std::size(signalsThatRemoveTheNewFile); ++i) {
      if (saved_[i]) ::sigaction(signalsThatRemoveTheNewFile[i], &formerActions_[i], nullptr);
    }
    ::sigprocmask(SIG_SETMASK, &formerMask_, nullptr);
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Writes and syncs all of `bytes`, then closes the file; the condition that stopped it.
  PlatformError write(const std::vector<std::uint8_t>& bytes, mode_t mode) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n =
          retryInterrupted([&] { return ::write(fd_, bytes.data() + done, bytes.size() - done); });
      if (n < 0) return fromErrno(errno);
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (const PlatformError shortWrite = writeCondition({done, PlatformError::None}, bytes.size());
        shortWrite != PlatformError::None) {
      return shortWrite;
    }
    if (retryInterrupted([&] { return ::fchmod(fd_, mode); }) != 0 ||
        retryInterrupted([&] { return ::fsync(fd_); }) != 0) {
      return fromErrno(errno);
    }
    return closeDescriptor(fd_);
  }

  // Gives the new file the name `target` by `move`, with the terminating signals held back so
  // that their handler cannot remove what now stands under the target's name.
  template <typename Move>
  int moveInto(const std::string& target, Move&& move) {
    blockSignals();
    const int result = move(path_.c_str(), target.c_str());
    const int error = errno;
    if (result == 0) newFileNamed = 0;
    ::sigprocmask(SIG_SETMASK, &formerMask_, nullptr);
    return result == 0 ? 0 : error;
  }

 private:
  void blockSignals() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signalNumber : signalsThatRemoveTheNewFile) sigaddset(&blocked, signalNumber);
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
  }

  int fd_ = -1;
  std::string path_;
  sigset_t formerMask_{};
  struct sigaction formerActions_[std::size(signalsThatRemoveTheNewFile)]{};
  bool saved_[std::size(signalsThatRemoveTheNewFile)] = {};
};

// The new file is made in the target's directory: no such entry there is no such directory.
PlatformError failure(int error) {
  return fromErrno(error, {.directoryExists = false});
}

// The new file takes a name that nothing holds, or the name is left as it is (EEXIST).
int moveWhereNoneStands(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
#endif
  // A second link takes the name only where none stands; the new file's own name goes after.
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

// A mode for a new file as the program's platform creates one: the umask's, writable by its
// owner.
mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return (0666 & ~mask) | S_IWUSR;
}

void syncDirectoryOf(const std::string& target) {
  const int directory = ::open(directoryToList(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return;
  static_cast<void>(::fsync(directory));
  ::close(directory);
}

}  // namespace

PlatformError writeWholeFile(Platform& platform, std::string_view name,
                             const std::vector<std::uint8_t>& bytes, bool replace, bool& existed) {
  existed = false;
  std::string target = nameInDirectory(name);
  // The old file, held open and locked for as long as it keeps the name, found as any open of
  // the program finds it: a link followed, but never another user's plant in a shared directory.
  int old = openGuardingSharedDirectory(target, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (old < 0 && errno == EACCES) {
    old = openGuardingSharedDirectory(target, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  }
  if (old < 0 && errno != ENOENT) return fromErrno(errno);
  struct stat link {};
  if (old < 0 && ::lstat(target.c_str(), &link) == 0) {
    // A dangling link: nothing is made through it, as the program's creation makes nothing so.
    return PlatformError::AccessDenied;
  }
  struct stat oldFile {};
  if (old >= 0 && ::fstat(old, &oldFile) != 0) {
    const int error = errno;
    ::close(old);
    return fromErrno(error);
  }
  const auto closeOld = [&](PlatformError error) {
    if (old >= 0) ::close(old);
    return error;
  };
  if (old >= 0 && !replace) {
    existed = true;
    return closeOld(PlatformError::None);
  }
  if (old >= 0 && !S_ISREG(oldFile.st_mode)) {
    ::close(old);
    if (S_ISDIR(oldFile.st_mode)) return PlatformError::AccessDenied;
    return writeIntoDevice(platform, target, bytes);
  }
  mode_t mode = newFileMode();
  if (old >= 0) {
    // The file a link leads to is the one replaced, in its own directory.
    if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      char* const resolved = ::realpath(target.c_str(), nullptr);
      if (resolved == nullptr) return closeOld(fromErrno(errno));
      target = resolved;
      std::free(resolved);
    }
    // Replaced only where it could have been written: the read-only attribute, and the
    // permission bits, as for an open for writing.
    if ((oldFile.st_mode & S_IWUSR) == 0) return closeOld(PlatformError::AccessDenied);
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != EROFS) {
      return closeOld(fromErrno(errno));
    }
    // The one writer at a time that the program's output open keeps to.
    if (retryInterrupted([&] { return ::flock(old, LOCK_EX | LOCK_NB); }) != 0) {
      if (const PlatformError locked = fromErrno(errno, {.outputLock = true});
          locked != PlatformError::None) {
        return closeOld(locked);
      }
    }
    mode = oldFile.st_mode & 07777;
  }
  NewFile made(target);
  if (made.fd() < 0) {
    return closeOld(creationCondition(failure(errno)));
  }
  // A file replaced by root keeps its owner and group; where the file system keeps no owners,
  // the new file has the one the file system gives it, as the old one had.
  if (old >= 0 && ::geteuid() == 0) {
    [[maybe_unused]] const int owned = ::fchown(made.fd(), oldFile.st_uid, oldFile.st_gid);
  }
  if (const PlatformError error = made.write(bytes, mode); error != PlatformError::None) {
    return closeOld(error);
  }
  const int error =
      old >= 0 ? made.moveInto(target, ::rename) : made.moveInto(target, moveWhereNoneStands);
  if (error == EEXIST) {
    existed = true;
    return closeOld(PlatformError::None);
  }
  if (error != 0) return closeOld(fromErrno(error));
  syncDirectoryOf(target);
  return closeOld(PlatformError::None);
}

}  // namespace korvante::tools
