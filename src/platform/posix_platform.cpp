/*
 * Carries out the platform's console, date, environment, file and divide-trap calls on POSIX
 * system calls. Opens go through openChecked, and failed file calls come back as a PlatformError
 * translated by fromErrno, with the count of bytes already moved where there is one. Reads name
 * their own position, while writes and truncateHere work at the descriptor's current one. The
 * break calls form a pair: breakHandlingOff saves the signal actions that breakHandlingBack
 * restores.
 */
#include "platform/posix_platform.h"

#include <fcntl.h>
#include <setjmp.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>

extern char** environ;

namespace korvante {
namespace {

// Record positions reach 4 GiB; the positioned read takes them as off_t.
static_assert(sizeof(off_t) >= 8, "off_t must hold positions past 4 GiB");

// The one translation of system error numbers into platform conditions.
PlatformError fromErrno(int error) {
  switch (error) {
    case ENOENT:
      return PlatformError::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return PlatformError::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return PlatformError::AccessDenied;
    case ETXTBSY:
      return PlatformError::SharingViolation;
    case EAGAIN:
      return PlatformError::LockViolation;
    case ENOSPC:
    case EDQUOT:
    // A write past the process's file size limit gives this once breakHandlingOff has SIGXFSZ
    // ignored.
    case EFBIG:
      return PlatformError::DiskFull;
    case EMFILE:
    case ENFILE:
      return PlatformError::NoFreeHandle;
    case EROFS:
      return PlatformError::WriteProtected;
    case ENXIO:
    case ENODEV:
      return PlatformError::UnknownUnit;
    case ENOMEDIUM:
      return PlatformError::NotReady;
    case EMEDIUMTYPE:
      return PlatformError::UnknownMedia;
    case EIO:
      return PlatformError::DeviceFailure;
    default:
      return PlatformError::Other;
  }
}

// A name that cannot be examined counts as no directory.
bool isDirectory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// POSIX says ENOENT both for a missing file and a missing directory on its way; DOS told
// them apart, so look at the directory part of the name.
PlatformError missingFileOrPath(std::string_view name) {
  // "data/x.txt" checks "data", "/x.txt" checks "/", and a bare "x.txt" checks the current
  // directory.
  const auto slash = name.rfind('/');
  std::string directory = ".";
  if (slash == 0) {
    directory = "/";
  } else if (slash != std::string_view::npos) {
    directory.assign(name.substr(0, slash));
  }
  return isDirectory(directory) ? PlatformError::FileNotFound : PlatformError::PathNotFound;
}

PlatformError openError(std::string_view name, int error) {
  return error == ENOENT ? missingFileOrPath(name) : fromErrno(error);
}

// A plain file keeps its blocking behaviour; the open itself must not wait for a FIFO peer.
PlatformResult<FileHandle> openChecked(std::string_view name, int flags) {
  const std::string path(name);
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  // errno is passed by value here, before the stat call in missingFileOrPath can change it.
  if (fd < 0) return {-1, openError(name, errno)};
  struct stat status {};
  // Opening a directory read-only succeeds on POSIX, so it has to be turned away after the open,
  // with the same error that EISDIR gives for writing.
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(fd);
    return {-1, PlatformError::AccessDenied};
  }
  const int statusFlags = ::fcntl(fd, F_GETFL);
  // O_NONBLOCK was wanted for the open only; left on, later reads and writes of a pipe or device
  // could fail with EAGAIN instead of waiting.
  if (statusFlags >= 0) ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK);
  return {fd, PlatformError::None};
}

// One landing point for the whole process, so calls of runTrappingDivide must not nest or overlap.
sigjmp_buf divideTrapContext;

extern "C" void onDivideSignal(int) {
  // Returning normally would run the faulting divide again, so control leaves by the jump.
  siglongjmp(divideTrapContext, 1);
}

}  // namespace

void PosixPlatform::writeStandardOutput(std::span<const std::uint8_t> bytes) {
  // A closed pipe must neither kill the program nor fail the report: hold SIGPIPE back
  // during the write and take away any SIGPIPE the write itself caused.
  sigset_t pipeOnly, previousMask, pending;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigprocmask(SIG_BLOCK, &pipeOnly, &previousMask);
  sigpending(&pending);
  // A SIGPIPE that was already waiting before the write belongs to someone else and must stay
  // pending.
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  bool brokenPipe = false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      // A pipe or terminal may take only part of the bytes; the loop goes on from the first one
      // not taken.
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      brokenPipe = n < 0 && errno == EPIPE;
      break;
    }
  }
  if (brokenPipe && !wasPending) {
    const timespec noWait{0, 0};
    // The zero timeout takes the pending signal if there is one and returns at once if there is
    // none, as when SIGPIPE is ignored. This must come before the old mask is restored, or the
    // signal would be delivered.
    sigtimedwait(&pipeOnly, nullptr, &noWait);
  }
  sigprocmask(SIG_SETMASK, &previousMask, nullptr);
}

bool PosixPlatform::standardInputIsConsole() {
  return ::isatty(STDIN_FILENO) == 1;
}

bool PosixPlatform::standardOutputIsConsole() {
  return ::isatty(STDOUT_FILENO) == 1;
}

void PosixPlatform::flushAndReadKey() {
  termios saved{};
  // Input that is not a terminal has no key to wait for, so the call returns at once.
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  // Without ICANON a key arrives before Enter is pressed, and without ISIG Control-C is read as a
  // byte instead of raising SIGINT.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  // Control-S and Control-Q then count as keys rather than stopping and starting output.
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0) {
    unsigned char key = 0;
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
  }
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

void PosixPlatform::breakHandlingOff() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // The flag is set only when the old action was really saved, so breakHandlingBack never installs
  // an empty one.
  breakSaved_ = ::sigaction(SIGINT, &ignore, &savedInterrupt_) == 0;
  // A write beyond the file size limit must come back as a short write ("Disk full"), as a
  // full disk did, instead of killing the process.
  fileSizeSaved_ = ::sigaction(SIGXFSZ, &ignore, &savedFileSize_) == 0;
}

void PosixPlatform::breakHandlingBack() {
  if (breakSaved_) ::sigaction(SIGINT, &savedInterrupt_, nullptr);
  if (fileSizeSaved_) ::sigaction(SIGXFSZ, &savedFileSize_, nullptr);
  breakSaved_ = fileSizeSaved_ = false;
}

LocalDate PosixPlatform::localDate() {
  ::tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return {1980, 1, 1};
  // The C library counts years from 1900 and months from 0: 95 and 0 become 1995 and 1.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// The POSIX layer gives what DOS 5 gave the run-time, extended error detail included.
OsVersion PosixPlatform::osVersion() {
  return {5, 0};
}

bool PosixPlatform::hasExtendedErrors() {
  return true;
}

std::vector<std::string> PosixPlatform::environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

PlatformResult<std::string> PosixPlatform::currentDirectory() {
  std::string buffer(PATH_MAX, '\0');
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return {{}, fromErrno(errno)};
  // Cuts the buffer at the terminating zero, so the padding does not become part of the path.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return {buffer, PlatformError::None};
}

PlatformResult<FileHandle> PosixPlatform::createFile(std::string_view name) {
  // Without O_TRUNC an existing file keeps its contents and length; truncateHere is the call that
  // cuts.
  auto result = openChecked(name, O_WRONLY | O_CREAT);
  // No data is written during a create, so lack of space here is reported as a full directory.
  if (result.error == PlatformError::DiskFull) result.error = PlatformError::DirectoryFull;
  return result;
}

PlatformResult<FileHandle> PosixPlatform::openFile(std::string_view name, AccessMode mode) {
  const int flags = mode == AccessMode::ReadWrite   ? O_RDWR
                    : mode == AccessMode::WriteOnly ? O_WRONLY
                                                    : O_RDONLY;
  return openChecked(name, flags);
}

PlatformError PosixPlatform::closeFile(FileHandle handle) {
  // Linux releases the descriptor even when close reports EINTR; never close it twice.
  if (::close(handle) != 0 && errno != EINTR) return fromErrno(errno);
  return PlatformError::None;
}

PlatformResult<std::size_t> PosixPlatform::readAt(FileHandle handle, std::uint64_t position,
                                                  std::span<std::uint8_t> destination) {
  std::size_t done = 0;
  while (done < destination.size()) {
    const auto at = static_cast<off_t>(position + done);
    // pread leaves the descriptor's position alone, so a read does not move where the next write
    // or truncateHere acts.
    const ssize_t n = ::pread(handle, destination.data() + done, destination.size() - done, at);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      // The end of the file is no error: 20 bytes asked at position 90 of a 100-byte file give a
      // count of 10 with None.
      break;
    } else if (errno != EINTR) {
      return {done, fromErrno(errno)};
    }
  }
  return {done, PlatformError::None};
}

WriteResult PosixPlatform::write(FileHandle handle, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(handle, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      return {done, PlatformError::DiskFull};
    } else if (errno != EINTR) {
      // The count tells the caller how much reached the file before the failure.
      return {done, fromErrno(errno)};
    }
  }
  return {done, PlatformError::None};
}

PlatformResult<std::uint64_t> PosixPlatform::fileLength(FileHandle handle) {
  struct stat status {};
  if (::fstat(handle, &status) != 0) return {0, fromErrno(errno)};
  return {static_cast<std::uint64_t>(status.st_size), PlatformError::None};
}

PlatformError PosixPlatform::truncateHere(FileHandle handle) {
  // Moving by 0 from the current position only reports it. A pipe has no position, so the call
  // fails there and ends as Other.
  const off_t position = ::lseek(handle, 0, SEEK_CUR);
  if (position < 0 || ::ftruncate(handle, position) != 0) return fromErrno(errno);
  return PlatformError::None;
}

int PosixPlatform::runTrappingDivide(const std::function<int()>& body,
                                     const std::function<int()>& onDivideTrap) {
  struct sigaction trap {
  }, saved{};
  trap.sa_handler = onDivideSignal;
  sigemptyset(&trap.sa_mask);
  // SIGFPE stays unblocked inside the handler, which is left by a jump and not by a return.
  trap.sa_flags = SA_NODEFER;
  ::sigaction(SIGFPE, &trap, &saved);
  int exitCode = 0;
  // The first pass returns 0 and runs the body; a trap comes back here with 1 and runs
  // onDivideTrap instead. The second argument saves the signal mask, so the jump restores it too.
  if (sigsetjmp(divideTrapContext, 1) == 0) {
    exitCode = body();
  } else {
    exitCode = onDivideTrap();
  }
  ::sigaction(SIGFPE, &saved, nullptr);
  return exitCode;
}

}  // namespace korvante
