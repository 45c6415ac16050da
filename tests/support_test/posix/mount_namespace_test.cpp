#include "support/posix/mount_namespace.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
  if (::statfs((directory + "/mnt").c_str(), &mounted) != 0 || mounted.f_type != 0x01021994) {
    return 7;  // not a tmpfs (TMPFS_MAGIC)
  }
  std::ofstream(directory + "/mnt/written") << "on the tmpfs";
  return ::access((directory + "/mnt/written").c_str(), F_OK) == 0 ? 0 : 8;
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

// The per-namespace limit user.max_user_namespaces at 0, in a user namespace of the test's own
// where root and user 65534 stand for themselves.
TEST(OwnMountNamespace, TheReasonARefusalGivesNamesTheSettingInTheWay) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root, to forbid user namespaces inside a user namespace of its own";
  }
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
  int go[2];
  int ready[2];
  int reason[2];
  ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(reason, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char signal = 0;
    if (::unshare(CLONE_NEWUSER) != 0) ::_exit(2);
    if (::write(ready[1], "r", 1) != 1 || ::read(go[0], &signal, 1) != 1) ::_exit(3);
    const int limit = ::open("/proc/sys/user/max_user_namespaces", O_WRONLY | O_CLOEXEC);
    if (limit < 0 || ::write(limit, "0\n", 2) != 2) ::_exit(4);
    ::close(limit);
    if (!becomeUnprivileged()) ::_exit(5);
    const std::string why = tryOwnMountNamespace();
    ::_exit(::write(reason[1], why.data(), why.size()) == static_cast<ssize_t>(why.size()) ? 0 : 6);
  }
  ::close(go[0]);
  ::close(ready[1]);
  ::close(reason[1]);
  char signal = 0;
  bool mapped = ::read(ready[0], &signal, 1) == 1;
  for (const char* map : {"uid_map", "gid_map"}) {
    const std::string path = "/proc/" + std::to_string(child) + "/" + map;
    std::ofstream(path) << "0 0 1\n65534 65534 1\n" << std::flush;
    std::ifstream written(path);
    std::string first;
    mapped = mapped && written >> first && first == "0";
  }
  EXPECT_EQ(::write(go[1], "g", 1), 1);
  ::close(go[1]);
  std::string why;
  char buffer[512];
  for (ssize_t got = 0; (got = ::read(reason[0], buffer, sizeof buffer)) > 0;) {
    why.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(reason[0]);
  ::close(ready[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(mapped) << "the child's user namespace could not be mapped";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_EQ(why,
            "this machine refused a mount namespace of the test's own: No space left on device; "
            "an ordinary user needs a user namespace of its own for that, and here "
            "user.max_user_namespaces is 0 (run the tests as root, or let ordinary users make "
            "user namespaces)");
}

}  // namespace
}  // namespace korvante::testing
