// A user file written whole on a POSIX host: the old file held by the program's own open, a new
// file beside it in the directory the walk reached, synced, then renamed over the old one's
// name there (rename(2) replaces atomically: a reader opens the old file or the new one).
// Without replacing, the new file takes the name only where none stands, in one step
// (renameat2's RENAME_NOREPLACE, or a second link where the file system has no such rename).
// Every step works relative to the walk's directory, so the file replaced is the one that was
// looked at, whatever becomes of the name meanwhile.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_names.h"
#include "platform/posix/posix_open.h"
#include "platform/posix/posix_walk.h"
#include "platform/tool_platform.h"

namespace korvante {
namespace {

constexpr int signalsThatRemoveTheNewFile[] = {SIGINT, SIGTERM, SIGHUP};

// The new file's directory and name while it is not yet in place, for the signal handler,
// which may not allocate.
volatile sig_atomic_t newFileDirectory = -1;
char newFileName[NAME_MAX + 1];
volatile sig_atomic_t newFileNamed = 0;

extern "C" void removeNewFileAndEnd(int signalNumber) {
  if (newFileNamed != 0) ::unlinkat(newFileDirectory, newFileName, 0);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

// A failure of the walk or of a call in the directory it reached. `entryMissing`: an ENOENT
// that names the entry itself, in a directory that exists.
ToolFileError failure(int error, bool entryMissing = false) {
  const PlatformError condition = fromErrno(error, {.directoryExists = entryMissing});
  return {condition,
          condition == PlatformError::PathNotFound ? pathFaultFromErrno(error) : PathFault::None};
}

ToolFileError failure(PlatformError condition) {
  return {condition, PathFault::None};
}

// A creation of the new file that failed: no entry for it in its directory is no directory.
ToolFileError creationFailure(int error) {
  const ToolFileError failed = failure(error);
  return {creationCondition(failed.condition), failed.fault};
}

// The longest entry name the directory takes.
std::size_t longestNameIn(int directory) {
  // -1 without an errno is no limit; an interruption is asked again.
  const long longest = retryInterrupted([&] {
    errno = 0;
    return ::fpathconf(directory, _PC_NAME_MAX);
  });
  return longest > 0 && longest <= NAME_MAX ? static_cast<std::size_t>(longest) : NAME_MAX;
}

// The new file's name for the target `base`: ".BASE.new-" and six letters, recognisably the
// target's and the tool's, with BASE cut so that the name fits the directory's longest.
std::string newFileNameFor(std::string_view base, std::size_t longest, std::uint64_t drawn) {
  constexpr std::string_view letters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr std::string_view suffix = ".new-";
  constexpr std::size_t drawnLetters = 6;
  const std::size_t fixed = 1 + suffix.size() + drawnLetters;
  const std::size_t room = longest > fixed ? longest - fixed : 0;
  // Built by appending, which GCC 12's restrict check reads right.
  std::string name(1, '.');
  name.append(base.substr(0, room));
  name.append(suffix);
  for (std::size_t i = 0; i < drawnLetters; ++i, drawn /= letters.size()) {
    name.push_back(letters[static_cast<std::size_t>(drawn % letters.size())]);
  }
  return name;
}

// A different number at each call, for the new file's name: a name taken is drawn again.
std::uint64_t drawNumber() {
  static std::uint64_t state =
      static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15u ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // splitmix64
  std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signalNumber : signalsThatRemoveTheNewFile) sigaddset(&blocked, signalNumber);
    ::sigprocmask(SIG_BLOCK, &blocked, &former_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &former_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t former_{};
};

// The new file in `directory`, named for `base`, removed again on every way out but its move
// into place, a terminating signal included.
class NewFile {
 public:
  NewFile(int directory, std::string_view base) : directory_(directory) {
    struct sigaction action {};
    action.sa_handler = removeNewFileAndEnd;
    sigemptyset(&action.sa_mask);
    const SignalsHeld held;
    for (std::size_t i = 0; i < std::size(signalsThatRemoveTheNewFile); ++i) {
      struct sigaction former {};
      ::sigaction(signalsThatRemoveTheNewFile[i], nullptr, &former);
      // A signal that was ignored when the tool started stays ignored.
      saved_[i] = former.sa_handler != SIG_IGN &&
                  ::sigaction(signalsThatRemoveTheNewFile[i], &action, &formerActions_[i]) == 0;
    }
    const std::size_t longest = longestNameIn(directory);
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = newFileNameFor(base, longest, drawNumber());
      fd_ = retryInterrupted([&] {
        return ::openat(directory, name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      });
      if (fd_ >= 0) {
        std::memcpy(newFileName, name.c_str(), name.size() + 1);
        newFileDirectory = directory;
        newFileNamed = 1;
        return;
      }
      if (errno != EEXIST) break;
    }
    error_ = errno;
  }
  ~NewFile() {
    static_cast<void>(closeDescriptor(fd_));
    const SignalsHeld held;
    if (newFileNamed != 0) retryInterrupted([&] { return ::unlinkat(directory_, newFileName, 0); });
    newFileNamed = 0;
    for (std::size_t i = 0; i < std::size(signalsThatRemoveTheNewFile); ++i) {
      if (saved_[i]) ::sigaction(signalsThatRemoveTheNewFile[i], &formerActions_[i], nullptr);
    }
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  int fd() const { return fd_; }
  // The errno of a creation that failed.
  int error() const { return error_; }

  // Writes and syncs all of `bytes` with the mode `mode`, then closes the file.
  PlatformError write(std::span<const std::uint8_t> bytes, mode_t mode) {
    if (const PlatformError error = writeCondition(writeAll(fd_, bytes), bytes.size());
        error != PlatformError::None) {
      return error;
    }
    if (retryInterrupted([&] { return ::fchmod(fd_, mode); }) != 0 ||
        retryInterrupted([&] { return ::fsync(fd_); }) != 0) {
      return fromErrno(errno);
    }
    return closeDescriptor(fd_);
  }

  // Gives the new file the name `target` in its directory by `move`, with the terminating
  // signals held back so that their handler cannot remove what now stands under that name:
  // 0, or the errno of the move.
  template <typename Move>
  int moveInto(const std::string& target, Move&& move) {
    const SignalsHeld held;
    const int result = retryInterrupted([&] { return move(newFileName, target.c_str()); });
    if (result == 0) newFileNamed = 0;
    return result == 0 ? 0 : errno;
  }

 private:
  int directory_;
  int fd_ = -1;
  int error_ = 0;
  struct sigaction formerActions_[std::size(signalsThatRemoveTheNewFile)]{};
  bool saved_[std::size(signalsThatRemoveTheNewFile)] = {};
};

void syncDirectory(int directory) {
  int opened = retryInterrupted(
      [&] { return ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (opened < 0) return;
  static_cast<void>(retryInterrupted([&] { return ::fsync(opened); }));
  static_cast<void>(closeDescriptor(opened));
}

// A mode for a new file as the program's platform creates one: the umask's, writable by its
// owner.
mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return (0666 & ~mask) | S_IWUSR;
}

// Writes `bytes` into what `old` reached when it is no regular file, and so holds no file to
// replace: a device or FIFO as it is; a directory the output open refuses.
ToolFileError writeWhereItStands(ReachedLook& old, std::span<const std::uint8_t> bytes) {
  const auto opened = openLooked(old, {AccessMode::WriteOnly, FileUse::Output, {}});
  if (!opened.ok()) return failure(opened.error);
  const PlatformError error = writeCondition(opened.value->write(bytes), bytes.size());
  const PlatformError closed = opened.value->close();
  return failure(error != PlatformError::None ? error : closed);
}

// The existing file `old` reached, replaced by a new one in its own directory.
ReplacementResult replaceReached(ReachedLook& old, std::span<const std::uint8_t> bytes) {
  const struct stat status = old.entry().status();
  if (!S_ISREG(status.st_mode)) return {writeWhereItStands(old, bytes)};
  // A file reached through the kernel's own link (/dev/fd/N) has no directory of its own that
  // the walk reached: no new file can be made beside it.
  if (old.entry().reachedByKernelLink()) return {failure(PlatformError::AccessDenied)};
  // Held as the report is held: refused where an output open is refused, and written by no
  // other writer until the new file has the name.
  const auto held = openLooked(old, {AccessMode::WriteOnly, FileUse::Output, {}});
  if (!held.ok()) return {failure(held.error)};
  const int directory = old.entry().directory();
  const std::string& name = old.entry().name();
  NewFile made(directory, name);
  if (made.fd() < 0) return {creationFailure(made.error())};
  // A file replaced by root keeps its owner and group; where the file system keeps no owners,
  // the new file has the one the file system gives it, as the old one had.
  if (::geteuid() == 0) {
    [[maybe_unused]] const int owned =
        retryInterrupted([&] { return ::fchown(made.fd(), status.st_uid, status.st_gid); });
  }
  if (const PlatformError error = made.write(bytes, status.st_mode & 07777);
      error != PlatformError::None) {
    return {failure(error)};
  }
  const int error = made.moveInto(name, [&](const char* from, const char* to) {
    return ::renameat(directory, from, directory, to);
  });
  if (error != 0) return {failure(error, true)};
  syncDirectory(directory);
  return {};
}

// The new file takes a name that nothing holds in `directory`, or the name is left as it is
// (EEXIST).
int moveWhereNoneStands(int directory, const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(directory, from, directory, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
#endif
  // A second link takes the name only where none stands; the new file's own name goes after.
  if (retryInterrupted([&] { return ::linkat(directory, from, directory, to, 0); }) != 0) {
    return -1;
  }
  retryInterrupted([&] { return ::unlinkat(directory, from, 0); });
  return 0;
}

// The missing file `base`, made in the directory `directory` that the walk of its name reached.
ReplacementResult createWhereMissing(int directory, const std::string& base,
                                     std::span<const std::uint8_t> bytes) {
  NewFile made(directory, base);
  if (made.fd() < 0) return {creationFailure(made.error())};
  if (const PlatformError error = made.write(bytes, newFileMode()); error != PlatformError::None) {
    return {failure(error)};
  }
  const int error = made.moveInto(base, [&](const char* from, const char* to) {
    return moveWhereNoneStands(directory, from, to);
  });
  // Made by another program since it was found missing: left as it is.
  if (error == EEXIST) return {{}, true};
  if (error != 0) return {failure(error, true)};
  syncDirectory(directory);
  return {};
}

// The walk of `name` as an open of the program walks it, its directory kept for the new file.
std::unique_ptr<ReachedEntry> walkKeepingDirectory(std::string_view name, bool followLastLink,
                                                   bool& reached) {
  auto walk = std::make_unique<ReachedEntry>();
  walk->keepDirectory();
  reached = walk->reach(std::string(name), followLastLink);
  return walk;
}

}  // namespace

ReplacementResult HostToolPlatform::replaceFile(std::string_view name,
                                                std::span<const std::uint8_t> bytes, bool replace) {
  // The name's own entry first, found in any case and never another user's plant in a shared
  // directory: where it is missing, the new file is made in the directory the walk reached.
  bool reached = false;
  auto walk = walkKeepingDirectory(name, false, reached);
  if (!reached) {
    if (errno == ENOENT && walk->directoryFound()) {
      return createWhereMissing(walk->directory(),
                                std::string(name.substr(directoryPart(name).size())), bytes);
    }
    return {failure(errno)};
  }
  // A link: the file it leads to is the one replaced, in its own directory. Nothing is made
  // through a dangling link, as the program's creation makes nothing so.
  if (S_ISLNK(walk->status().st_mode)) {
    walk = walkKeepingDirectory(name, true, reached);
    if (!reached) return {failure(errno == ENOENT ? EACCES : errno)};
  }
  ReachedLook old(std::move(walk));
  if (!replace) {
    // Found, as an open for reading or for writing would have found it; a directory too.
    if (refusedAsPlant(old.facts())) return {failure(PlatformError::AccessDenied)};
    const int refusal = old.entry().access(R_OK) == 0 ? 0 : old.entry().access(W_OK);
    if (refusal != 0) return {failure(refusal)};
    return {{}, true};
  }
  return replaceReached(old, bytes);
}

PathFault HostToolPlatform::pathFault(std::string_view name) {
  ReachedEntry entry;
  if (entry.reach(std::string(name), true) || (errno == ENOENT && entry.directoryFound())) {
    return PathFault::None;
  }
  return pathFaultFromErrno(errno);
}

}  // namespace korvante
