// Preloaded into the built program by the end-to-end tests, it stands between the program
// and the C library's file calls, so that a test can see and disturb them on the real system:
//   KORVANTE_CALL_LOG=1         every call is written to standard error, one line each:
//                               its name, and the byte count for reads and writes
//   KORVANTE_CALL_LOG=opens     the same, and an open's line also names the file and the
//                               access asked for ("open userfile.dat read-only")
//   KORVANTE_INTERRUPT_CALL=N   the N-th call (counting from 1) fails with EINTR once, as if
//                               a signal had interrupted it, without being made
//   KORVANTE_STOP_AFTER_CUT=1   after a successful ftruncate the process stops (SIGSTOP), so
//                               that a test can hold a run between its cut and its write
// The program's own large-file names and the plain ones are both caught.
#undef _FILE_OFFSET_BITS
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Settings {
  bool log = false;
  bool logOpens = false;
  long interruptAt = 0;
  bool stopAfterCut = false;
};

const Settings& settings() {
  static const Settings read = [] {
    Settings s;
    const char* log = std::getenv("KORVANTE_CALL_LOG");
    s.log = log != nullptr;
    s.logOpens = log != nullptr && std::strcmp(log, "opens") == 0;
    if (const char* at = std::getenv("KORVANTE_INTERRUPT_CALL")) s.interruptAt = std::atol(at);
    s.stopAfterCut = std::getenv("KORVANTE_STOP_AFTER_CUT") != nullptr;
    return s;
  }();
  return read;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

long callsSoFar = 0;

void logCall(const char* name, long count) {
  std::string line(name);
  if (count >= 0) line += " " + std::to_string(count);
  line += "\n";
  static const auto realWrite = next<ssize_t (*)(int, const void*, size_t)>("write");
  realWrite(STDERR_FILENO, line.data(), line.size());
}

// Counts the call and tells whether it is the one to interrupt; errno is set for it.
bool interrupted(const char* name, long count = -1) {
  const int saved = errno;
  ++callsSoFar;
  if (settings().log) logCall(name, count);
  errno = saved;
  if (callsSoFar != settings().interruptAt) return false;
  errno = EINTR;
  return true;
}

void stopIfCut(int result) {
  if (result == 0 && settings().stopAfterCut) ::raise(SIGSTOP);
}

}  // namespace

// An open's log line, with the file and the access where they are asked for.
std::string openCall(const char* name, const char* path, int flags) {
  if (!settings().logOpens) return name;
  const int access = flags & O_ACCMODE;
  const char* const asked = (flags & O_PATH) != 0 ? "no access"
                            : access == O_RDONLY  ? "read-only"
                            : access == O_WRONLY  ? "write-only"
                                                  : "read-write";
  return std::string(name) + " " + path + " " + asked;
}

// Each wrapper: count the call, fail it once with EINTR if it is the chosen one, else make it.
#define KORVANTE_PASS(failure, name, type, ...) \
  if (interrupted(#name)) return failure;       \
  return next<type>(#name)(__VA_ARGS__)

extern "C" {

#define KORVANTE_OPEN(name, ...)                                      \
  va_list arguments;                                                  \
  va_start(arguments, flags);                                         \
  const auto mode = static_cast<mode_t>(va_arg(arguments, unsigned)); \
  va_end(arguments);                                                  \
  if (interrupted(openCall(#name, path, flags).c_str())) return -1;   \
  return next<decltype(&name)>(#name)(__VA_ARGS__, mode)

int open(const char* path, int flags, ...) {
  KORVANTE_OPEN(open, path, flags);
}

int open64(const char* path, int flags, ...) {
  KORVANTE_OPEN(open64, path, flags);
}

int openat(int directory, const char* path, int flags, ...) {
  KORVANTE_OPEN(openat, directory, path, flags);
}

int openat64(int directory, const char* path, int flags, ...) {
  KORVANTE_OPEN(openat64, directory, path, flags);
}

int close(int fd) {
  // Linux frees the descriptor even when close reports EINTR: so does the interruption.
  if (interrupted("close")) {
    next<int (*)(int)>("close")(fd);
    errno = EINTR;
    return -1;
  }
  return next<int (*)(int)>("close")(fd);
}

int fcntl(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  KORVANTE_PASS(-1, fcntl, int (*)(int, int, ...), fd, command, argument);
}

int fcntl64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  KORVANTE_PASS(-1, fcntl64, int (*)(int, int, ...), fd, command, argument);
}

int fstat(int fd, struct stat* status) {
  KORVANTE_PASS(-1, fstat, int (*)(int, struct stat*), fd, status);
}

int fstat64(int fd, struct stat64* status) {
  KORVANTE_PASS(-1, fstat64, int (*)(int, struct stat64*), fd, status);
}

int stat(const char* path, struct stat* status) {
  KORVANTE_PASS(-1, stat, int (*)(const char*, struct stat*), path, status);
}

int stat64(const char* path, struct stat64* status) {
  KORVANTE_PASS(-1, stat64, int (*)(const char*, struct stat64*), path, status);
}

int lstat(const char* path, struct stat* status) {
  KORVANTE_PASS(-1, lstat, int (*)(const char*, struct stat*), path, status);
}

int lstat64(const char* path, struct stat64* status) {
  KORVANTE_PASS(-1, lstat64, int (*)(const char*, struct stat64*), path, status);
}

int ftruncate(int fd, off_t length) {
  if (interrupted("ftruncate")) return -1;
  const int result = next<int (*)(int, off_t)>("ftruncate")(fd, length);
  stopIfCut(result);
  return result;
}

int ftruncate64(int fd, off64_t length) {
  if (interrupted("ftruncate64")) return -1;
  const int result = next<int (*)(int, off64_t)>("ftruncate64")(fd, length);
  stopIfCut(result);
  return result;
}

char* getcwd(char* buffer, size_t size) {
  KORVANTE_PASS(nullptr, getcwd, char* (*)(char*, size_t), buffer, size);
}

off_t lseek(int fd, off_t offset, int whence) {
  KORVANTE_PASS(-1, lseek, off_t(*)(int, off_t, int), fd, offset, whence);
}

off64_t lseek64(int fd, off64_t offset, int whence) {
  KORVANTE_PASS(-1, lseek64, off64_t(*)(int, off64_t, int), fd, offset, whence);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  if (interrupted("pread", static_cast<long>(count))) return -1;
  return next<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
  if (interrupted("pread64", static_cast<long>(count))) return -1;
  return next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64")(fd, buffer, count, offset);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  if (interrupted("write", static_cast<long>(count))) return -1;
  return next<ssize_t (*)(int, const void*, size_t)>("write")(fd, buffer, count);
}

int fstatvfs(int fd, struct statvfs* status) {
  KORVANTE_PASS(-1, fstatvfs, int (*)(int, struct statvfs*), fd, status);
}

int fstatvfs64(int fd, struct statvfs64* status) {
  KORVANTE_PASS(-1, fstatvfs64, int (*)(int, struct statvfs64*), fd, status);
}

int flock(int fd, int operation) {
  KORVANTE_PASS(-1, flock, int (*)(int, int), fd, operation);
}

DIR* opendir(const char* path) {
  KORVANTE_PASS(nullptr, opendir, DIR * (*)(const char*), path);
}

}  // extern "C"
