#include "support/posix/mount_namespace.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace korvante::testing {

namespace {

// Writes `length` bytes of `text` to `path` in one write, as the kernel's ID maps take them.
bool writeAtOnce(const char* path, const char* text, std::size_t length) noexcept {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text, length) == static_cast<ssize_t>(length);
  const int error = errno;
  ::close(fd);
  errno = error;
  return written;
}

// Writes the map line "ID ID 1" to `path`: the ID stands for itself in the new namespace.
bool mapToItself(const char* path, unsigned id) noexcept {
  char digits[12];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + id % 10);
    id /= 10;
  } while (id != 0);
  char line[2 * sizeof digits + 4];
  std::size_t length = 0;
  for (int copy = 0; copy < 2; ++copy) {
    for (std::size_t i = count; i > 0; --i) line[length++] = digits[i - 1];
    line[length++] = ' ';
  }
  line[length++] = '1';
  return writeAtOnce(path, line, length);
}

// Makes the effective capabilities the permitted ones, or none.
bool setEffectiveCapabilities(bool raised) noexcept {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  for (__user_cap_data_struct& part : data) part.effective = raised ? part.permitted : 0;
  return ::syscall(SYS_capset, &header, data) == 0;
}

// The kernel's switches for ordinary users' namespaces, where they keep one from being made.
std::string settingsInTheWay() {
  struct Setting {
    const char* file;
    const char* name;
    const char* blocking;  // the value that refuses
  };
  const Setting settings[] = {
      {"/proc/sys/kernel/unprivileged_userns_clone", "kernel.unprivileged_userns_clone", "0"},
      {"/proc/sys/user/max_user_namespaces", "user.max_user_namespaces", "0"},
      {"/proc/sys/kernel/apparmor_restrict_unprivileged_userns",
       "kernel.apparmor_restrict_unprivileged_userns", "1"},
  };
  std::string found;
  for (const Setting& setting : settings) {
    std::ifstream file(setting.file);
    std::string value;
    if (file >> value && value == setting.blocking) {
      found += std::string(found.empty() ? "" : ", ") + setting.name + " is " + value;
    }
  }
  return found;
}

// Why the calling ordinary user or root may not have what was refused with `error`.
std::string refusalReason(const std::string& refused, int error) {
  std::string why = refused + ": " + std::strerror(error);
  if (::geteuid() == 0) return why;
  why += "; an ordinary user needs a user namespace of its own for that";
  if (const std::string settings = settingsInTheWay(); !settings.empty()) {
    why += ", and here " + settings;
  }
  return why + " (run the tests as root, or let ordinary users make user namespaces)";
}

// The mount namespace the test process took, for the user it then was: a child that became
// another user takes its own.
struct ProcessNamespace {
  bool taken = false;
  uid_t takenAs = 0;
  bool inUserNamespace = false;
  std::string whyNot;
};

ProcessNamespace& processNamespace() {
  static ProcessNamespace state;
  return state;
}

}  // namespace

bool enterOwnMountNamespace() noexcept {
  if (::geteuid() == 0) {
    if (::unshare(CLONE_NEWNS) != 0) return false;
  } else {
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    // A process that root made another user is not dumpable, and then its /proc/self files
    // are root's, the ID maps among them.
    if (::prctl(PR_SET_DUMPABLE, 1) != 0) return false;
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !mapToItself("/proc/self/uid_map", user) ||
        !writeAtOnce("/proc/self/setgroups", "deny", 4) ||
        !mapToItself("/proc/self/gid_map", group)) {
      return false;
    }
  }
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool hideProc() noexcept {
  return ::mount("none", "/proc", "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC,
                 "size=4k") == 0;
}

bool dropCapabilities() noexcept {
  return ::geteuid() == 0 || setEffectiveCapabilities(false);
}

std::string tryOwnMountNamespace() {
  const pid_t child = ::fork();
  if (child == 0) {
    const bool entered = enterOwnMountNamespace() && hideProc();
    ::_exit(entered ? 0 : errno > 0 && errno < 256 ? errno : 255);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return "the child that tries a mount namespace did not end normally";
  }
  if (WEXITSTATUS(status) == 0) return "";
  return refusalReason("this machine refused a mount namespace of the test's own",
                       WEXITSTATUS(status));
}

const std::string& whyNoOwnMountNamespace() {
  static const std::string why = tryOwnMountNamespace();
  return why;
}

std::string whyMountRefused(const std::string& what, int error) {
  return refusalReason("the machine refused to mount " + what, error);
}

MountPrivileges::MountPrivileges() {
  ProcessNamespace& state = processNamespace();
  if (!state.taken || state.takenAs != ::geteuid()) {
    state = ProcessNamespace{true, ::geteuid(), ::geteuid() != 0, ""};
    if (!enterOwnMountNamespace()) {
      state.whyNot =
          refusalReason("this machine refused a mount namespace of the test's own", errno);
    } else if (state.inUserNamespace && !setEffectiveCapabilities(false)) {
      state.whyNot = refusalReason("cannot set the capabilities in a user namespace", errno);
    }
  }
  whyNot_ = state.whyNot;
  if (held() && state.inUserNamespace && !setEffectiveCapabilities(true)) {
    whyNot_ = refusalReason("cannot raise the capabilities of the test's user namespace", errno);
  }
}

MountPrivileges::~MountPrivileges() {
  if (held() && processNamespace().inUserNamespace) setEffectiveCapabilities(false);
}

}  // namespace korvante::testing
