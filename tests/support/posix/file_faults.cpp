/*
 * Puts real permission and descriptor limits on a process under test. runUnprivileged forks
 * through runChild, enters the directory, drops root and runs the body; two reserved exit codes
 * tell whyNotRunUnprivileged which step failed.
 */
#include "support/posix/file_faults.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

namespace korvante::testing {

bool becomeUnprivileged() {
  if (::geteuid() != 0) return true;
  constexpr uid_t nobody = 65534;
  // The groups go first: once the user ID has changed, the process may no longer change them.
  return ::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0 &&
         ::setresuid(nobody, nobody, nobody) == 0;
}

ChildResult runUnprivileged(const std::string& directory, const std::function<int()>& body) {
  return runChild([&] {
    if (::chdir(directory.c_str()) != 0) return cannotEnterDirectory;
    return becomeUnprivileged() ? body() : cannotDropPrivileges;
  });
}

std::string whyNotRunUnprivileged(const ChildResult& child) {
  switch (child.exitCode) {
    case cannotDropPrivileges:
      return "cannot switch to user 65534 to make permission bits count";
    case cannotEnterDirectory:
      return "the child cannot enter its scratch directory";
    default:
      return "";
  }
}

int openDescriptorCount() {
  DIR* directory = ::opendir("/proc/self/fd");
  if (directory == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(directory)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(directory);
  return count - 1;  // the directory stream's own descriptor
}

NoFreeDescriptors::NoFreeDescriptors() {
  ::getrlimit(RLIMIT_NOFILE, &saved_);
  // Every descriptor below the lowest free one is taken, so that number is the limit.
  const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (lowestFree >= 0) ::close(lowestFree);
  rlimit none = saved_;
  // With 0 to 4 open, the lowest free number is 5, and a limit of 5 refuses the next open. Only
  // the soft limit falls, so the destructor can raise it again.
  none.rlim_cur = static_cast<rlim_t>(lowestFree < 0 ? 0 : lowestFree);
  ::setrlimit(RLIMIT_NOFILE, &none);
}

NoFreeDescriptors::~NoFreeDescriptors() {
  ::setrlimit(RLIMIT_NOFILE, &saved_);
}

std::string fillUntilFull(int fd) {
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) return {};
  std::string filler;
  const std::string block(4096, 'f');
  for (;;) {
    const ssize_t put = ::write(fd, block.data(), block.size());
    // An error, such as EAGAIN from a full pipe, ends the loop; a partial write adds just the
    // bytes taken.
    if (put <= 0) break;
    filler.append(block, 0, static_cast<std::size_t>(put));
  }
  return filler;
}

}  // namespace korvante::testing
