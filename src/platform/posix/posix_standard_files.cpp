#include "platform/posix/posix_standard_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_file_identity.h"

namespace korvante {
namespace {

bool openForWriting(int standard) {
  const int statusFlags = retryInterrupted([&] { return ::fcntl(standard, F_GETFL); });
  return statusFlags >= 0 && (statusFlags & O_ACCMODE) != O_RDONLY;
}

// The standard descriptor that is open for writing on the regular file of `fd`, or -1.
// Standard output comes first: the error lines go there.
int standardDescriptorOnFileOf(int fd) {
  struct stat file {};
  if (retryInterrupted([&] { return ::fstat(fd, &file); }) != 0 || !S_ISREG(file.st_mode)) {
    return -1;
  }
  for (const int standard : {STDOUT_FILENO, STDERR_FILENO}) {
    if (openForWriting(standard) && sameFile(fd, standard)) return standard;
  }
  return -1;
}

// A descriptor of the run's own for a standard one, above the three that always stay.
int duplicateOf(int standard) {
  return retryInterrupted([&] { return ::fcntl(standard, F_DUPFD_CLOEXEC, STDERR_FILENO + 1); });
}

}  // namespace

int StandardFileRoutes::routeToSocket(const std::string& path) {
  struct stat named {};
  if (retryInterrupted([&] { return ::stat(path.c_str(), &named); }) != 0 ||
      !S_ISSOCK(named.st_mode)) {
    return -1;
  }
  for (const int standard : {STDOUT_FILENO, STDERR_FILENO}) {
    if (!openForWriting(standard) || identityOfDescriptor(standard) != identityOf(named)) {
      continue;
    }
    const int duplicate = duplicateOf(standard);
    if (duplicate >= 0) routes_.push_back({duplicate, -1});
    return duplicate;
  }
  return -1;
}

int StandardFileRoutes::route(int fd) {
  const int standard = standardDescriptorOnFileOf(fd);
  if (standard < 0) return fd;
  const int duplicate = duplicateOf(standard);
  if (duplicate < 0) return -1;
  routes_.push_back({duplicate, fd});
  return duplicate;
}

bool StandardFileRoutes::writesThrough(int handle) const {
  return std::any_of(routes_.begin(), routes_.end(),
                     [handle](const Route& route) { return route.handle == handle; });
}

void StandardFileRoutes::release(int handle) {
  const auto found = std::find_if(routes_.begin(), routes_.end(),
                                  [handle](const Route& route) { return route.handle == handle; });
  if (found == routes_.end()) return;
  // Linux releases the descriptor even when close reports EINTR; never close it twice.
  if (found->ownDescriptor >= 0) ::close(found->ownDescriptor);
  routes_.erase(found);
}

}  // namespace korvante
