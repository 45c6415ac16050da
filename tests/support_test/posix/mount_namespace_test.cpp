#include "support/posix/mount_namespace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/posix/child_process.h"
#include "support/posix/file_faults.h"
#include "support/posix/tmpfs_mount.h"
#include "support/scratch_directory.h"

namespace korvante::testing {
namespace {

// Beside the exit codes of runUnprivileged.
constexpr int skipped = 79;

// Writes `text` to the child's standard output, which the test reads.
void tell(const std::string& text) {
  const ssize_t ignored = ::write(STDOUT_FILENO, text.data(), text.size());
  static_cast<void>(ignored);
}

// Run as an ordinary user (user 65534 when the test runs as root): mounts a tmpfs and checks that
// the user stays itself with an ordinary user's file checks, on a file of its own that it may not
// write.
int mountAsAnOrdinaryUser(const std::string& directory) {
  const uid_t user = ::geteuid();
  const std::string own = directory + "/own";
  const int made = ::open(own.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
  if (made < 0) return 2;
  ::close(made);
  if (const std::string why = tryOwnMountNamespace(); !why.empty()) {
    tell(why);
    return skipped;
  }
  const TmpfsMount mount(directory + "/mnt", "size=16k");
  if (!mount.mounted()) {
    tell(mount.whyNot());
    return 3;
  }
  if (::geteuid() != user) return 4;
  // With the namespace's capabilities in force its owner could write it, and would be told so.
  if (::faccessat(AT_FDCWD, own.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES) return 5;
  if (::open(own.c_str(), O_WRONLY | O_CLOEXEC) >= 0 || errno != EACCES) return 6;
  struct statfs mounted {};
  if (::statfs((directory + "/mnt").c_str(), &mounted) != 0 || mounted.f_type != TMPFS_MAGIC) {
    return 7;
  }
  std::ofstream(directory + "/mnt/written") << "on the tmpfs";
  std::string written;
  std::getline(std::ifstream(directory + "/mnt/written"), written);
  return written == "on the tmpfs" ? 0 : 8;
}

TEST(OwnMountNamespace, AnOrdinaryUserMountsAndKeepsAnOrdinaryUsersFileChecks) {
  ScratchDirectory dir;
  ASSERT_EQ(::mkdir(dir.pathOf("mnt").c_str(), 0777), 0);
  const ChildResult child =
      runUnprivileged(dir.path(), [&] { return mountAsAnOrdinaryUser(dir.path()); });
  if (const std::string why = whyNotRunUnprivileged(child); !why.empty()) GTEST_SKIP() << why;
  if (child.exitCode == skipped) GTEST_SKIP() << child.output;
  EXPECT_EQ(child.exitCode, 0) << child.output;
  // The mount stayed in the child's namespace.
  EXPECT_TRUE(std::filesystem::is_empty(dir.pathOf("mnt")));
}

// Writes `text` to the kernel's file `path` in one write; false when refused.
bool writeSetting(const std::string& path, const std::string& text) {
  std::ofstream file(path);
  file << text << std::flush;
  return static_cast<bool>(file);
}

// Run as an ordinary user: in a user namespace of its own, where it stands for itself, the
// per-namespace limit user.max_user_namespaces is set to 0, and a mount namespace is tried
// there.
int tryWithUserNamespacesForbidden() {
  const std::string user = std::to_string(::geteuid());
  const std::string group = std::to_string(::getegid());
  if (::prctl(PR_SET_DUMPABLE, 1) != 0 || ::unshare(CLONE_NEWUSER) != 0 ||
      !writeSetting("/proc/self/uid_map", user + " " + user + " 1") ||
      !writeSetting("/proc/self/setgroups", "deny") ||
      !writeSetting("/proc/self/gid_map", group + " " + group + " 1")) {
    tell(std::string("no user namespace to forbid user namespaces in: ") + std::strerror(errno));
    return skipped;
  }
  if (!writeSetting("/proc/sys/user/max_user_namespaces", "0")) return 2;
  tell(tryOwnMountNamespace());
  return 0;
}

TEST(OwnMountNamespace, TheReasonARefusalGivesNamesTheSettingInTheWay) {
  struct Setting {
    const char* file;
    const char* refusing;
  };
  for (const Setting& setting :
       {Setting{"/proc/sys/kernel/unprivileged_userns_clone", "0"},
        Setting{"/proc/sys/kernel/apparmor_restrict_unprivileged_userns", "1"}}) {
    std::ifstream file(setting.file);
    std::string value;
    if (file >> value && value == setting.refusing) {
      GTEST_SKIP() << setting.file << " refuses ordinary users' namespaces here already";
    }
  }
  ScratchDirectory dir;
  const ChildResult child = runUnprivileged(dir.path(), tryWithUserNamespacesForbidden);
  if (const std::string why = whyNotRunUnprivileged(child); !why.empty()) GTEST_SKIP() << why;
  if (child.exitCode == skipped) GTEST_SKIP() << child.output;
  EXPECT_EQ(child.exitCode, 0);
  EXPECT_EQ(child.output,
            "this machine refused a mount namespace of the test's own: No space left on device; "
            "an ordinary user needs a user namespace of its own for that, and here "
            "user.max_user_namespaces is 0 (run the tests as root, or let ordinary users make "
            "user namespaces)");
}

}  // namespace
}  // namespace korvante::testing
