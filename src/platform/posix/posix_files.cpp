// Plain files and the current directory on a POSIX system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_platform.h"

namespace korvante {
namespace {

// Record positions reach 4 GiB; the positioned read takes them as off_t.
static_assert(sizeof(off_t) >= 8, "off_t must hold positions past 4 GiB");

bool isDirectory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// POSIX says ENOENT both for a missing file and a missing directory on its way; DOS told
// them apart, so look at the directory part of the name.
PlatformError missingFileOrPath(std::string_view name) {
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
  if (fd < 0) return {-1, openError(name, errno)};
  struct stat status {};
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(fd);
    return {-1, PlatformError::AccessDenied};
  }
  const int statusFlags = ::fcntl(fd, F_GETFL);
  if (statusFlags >= 0) ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK);
  return {fd, PlatformError::None};
}

}  // namespace

PlatformResult<std::string> PosixPlatform::currentDirectory() {
  std::string buffer(PATH_MAX, '\0');
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return {{}, fromErrno(errno)};
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return {buffer, PlatformError::None};
}

PlatformResult<FileHandle> PosixPlatform::createFile(std::string_view name) {
  auto result = openChecked(name, O_WRONLY | O_CREAT);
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
    const ssize_t n = ::pread(handle, destination.data() + done, destination.size() - done, at);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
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
  const off_t position = ::lseek(handle, 0, SEEK_CUR);
  if (position < 0 || ::ftruncate(handle, position) != 0) return fromErrno(errno);
  return PlatformError::None;
}

}  // namespace korvante
