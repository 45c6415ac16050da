// What a POSIX open learns and takes: the descriptors it leaves open on the file and their
// access, the file held without a descriptor, standard output's file written through, and the
// open without /proc.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host_files.h"
#include "support/posix/child_process.h"
#include "support/posix/file_faults.h"
#include "support/posix/mount_namespace.h"
#include "support/scratch_directory.h"

namespace korvante {
namespace {

using testing::bytesOf;
using testing::intentOf;

// The access of every descriptor this process has open on the file at `path`.
std::vector<int> accessesOn(const std::string& path) {
  struct stat file {};
  std::vector<int> accesses;
  if (::stat(path.c_str(), &file) != 0) return accesses;
  DIR* directory = ::opendir("/proc/self/fd");
  if (directory == nullptr) return accesses;
  while (const dirent* entry = ::readdir(directory)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::stoi(entry->d_name);
    struct stat status {};
    if (fd == ::dirfd(directory) || ::fstat(fd, &status) != 0) continue;
    if (status.st_dev == file.st_dev && status.st_ino == file.st_ino) {
      accesses.push_back(::fcntl(fd, F_GETFL) & O_ACCMODE);
    }
  }
  ::closedir(directory);
  return accesses;
}

class PosixFileTest : public testing::HostFiles {
 protected:
  void TearDown() override { EXPECT_EQ(testing::openHandleCount(), handlesBefore); }
};

// Even an open for writing that is refused at once shows to the host: inotify watchers get a
// close-after-write, a reader's lease breaks, overlayfs copies the file up.
TEST_F(PosixFileTest, TheRandomAccessOpenOfARegularFileTakesNoWriteAccess) {
  dir.writeFile("data", "abcdef");
  for (const AccessMode mode :
       {AccessMode::ReadWrite, AccessMode::WriteOnly, AccessMode::ReadOnly}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const auto opened = platform.openFile(at("data"), {mode, FileUse::Reading, {}});
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(accessesOn(at("data")), std::vector<int>{O_RDONLY});
    EXPECT_EQ(readAll(*opened.value, 2, 16), "cdef");
    EXPECT_EQ(opened.value->length().value, 6U);
    EXPECT_EQ(opened.value->close(), PlatformError::None);
  }
}

// A FIFO needs its read-write open so as not to wait for a writer; a device keeps the access
// asked for too.
TEST_F(PosixFileTest, DevicesAndFifosKeepTheAccessAskedFor) {
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0644), 0);
  for (const std::string& name : {std::string("/dev/full"), at("fifo")}) {
    SCOPED_TRACE(name);
    const auto opened = open(name, AccessMode::ReadWrite);
    ASSERT_TRUE(opened.ok());
    EXPECT_FALSE(opened.value->identity().regularFile);
    EXPECT_EQ(accessesOn(name), std::vector<int>{O_RDWR});
    EXPECT_EQ(opened.value->length().value, 0U);
    EXPECT_EQ(opened.value->close(), PlatformError::None);
  }
}

// The report's open of a file the run has opened, through a link, is refused on the file it
// reached: nothing opens it, not even for reading.
TEST_F(PosixFileTest, OutputToAFileOpenedBeforeOpensNothing) {
  dir.writeFile("user.dat", "user");
  ASSERT_EQ(::symlink("user.dat", at("report").c_str()), 0);
  const auto user = open(at("user.dat"), AccessMode::ReadOnly);
  ASSERT_TRUE(user.ok());
  const FileIdentity opened[] = {user.value->identity()};
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, at("user.dat").c_str(), IN_OPEN | IN_CLOSE), 0);
  EXPECT_EQ(platform.openFile(at("report"), {AccessMode::WriteOnly, FileUse::Output, opened}).error,
            PlatformError::AccessDenied);
  char events[4096];
  EXPECT_LT(::read(watch, events, sizeof events), 0);
  ::close(watch);
  EXPECT_EQ(user.value->close(), PlatformError::None);
  EXPECT_EQ(dir.readFile("user.dat"), "user");
}

// The permission bits of a file its user may not write refuse the random-access open's
// read-write and write-only steps, though they would only read; root does not feel them.
TEST_F(PosixFileTest, TheRandomAccessOpenIsRefusedWhereWritingIs) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root, to give user 65534 a file of another user's to read";
  }
  dir.writeFile("others", "o");
  dir.writeFile("shared", "s");
  ASSERT_EQ(::chmod(at("others").c_str(), 0644), 0);
  ASSERT_EQ(::chmod(at("shared").c_str(), 0666), 0);
  const auto child = testing::runUnprivileged(dir.path(), [] {
    HostPlatform run;
    std::string report;
    for (const char* path : {"others", "shared"}) {
      for (const AccessMode mode : {AccessMode::ReadWrite, AccessMode::WriteOnly}) {
        const auto opened = run.openFile(path, {mode, FileUse::Reading, {}});
        report += ::testing::PrintToString(opened.error);
        if (opened.ok() && accessesOn(path) == std::vector<int>{O_RDONLY}) report += " reading";
        report += ";";
      }
    }
    return ::write(STDOUT_FILENO, report.data(), report.size()) < 0 ? 1 : 0;
  });
  if (const std::string why = testing::whyNotRunUnprivileged(child); !why.empty()) {
    GTEST_SKIP() << why;
  }
  ASSERT_EQ(child.exitCode, 0);
  EXPECT_EQ(child.output, "AccessDenied;AccessDenied;None reading;None reading;");
}

// A file its user may write but not read (one made under umask 0777): DOS's write-only open
// needed no read permission, so the random-access open's write-only step opens it; it is held
// without a descriptor, gives its length, and refuses its first read.
TEST_F(PosixFileTest, AFileItsUserMayWriteButNotReadIsHeldAndRefusesReading) {
  dir.writeFile("secret", std::string(1000, 's'));
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(at("secret").c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(::chmod(at("secret").c_str(), 0200), 0);
  const auto child = testing::runUnprivileged(dir.path(), [] {
    HostPlatform run;
    std::string report =
        ::testing::PrintToString(
            run.openFile("secret", {AccessMode::ReadWrite, FileUse::Reading, {}}).error) +
        ";";
    const auto opened = run.openFile("secret", {AccessMode::WriteOnly, FileUse::Reading, {}});
    report += ::testing::PrintToString(opened.error) + ";";
    if (opened.ok()) {
      report += std::to_string(accessesOn("secret").size()) + " open;";
      report += std::to_string(opened.value->length().value) + " bytes;";
      std::vector<std::uint8_t> bytes(370);
      report += ::testing::PrintToString(opened.value->readAt(0, bytes).error) + ";";
      report += ::testing::PrintToString(opened.value->write(bytesOf("x")).error) + ";";
      report += ::testing::PrintToString(opened.value->close());
    }
    return ::write(STDOUT_FILENO, report.data(), report.size()) < 0 ? 1 : 0;
  });
  if (const std::string why = testing::whyNotRunUnprivileged(child); !why.empty()) {
    GTEST_SKIP() << why;
  }
  ASSERT_EQ(child.exitCode, 0);
  EXPECT_EQ(child.output, "AccessDenied;None;0 open;1000 bytes;AccessDenied;AccessDenied;None");
  ASSERT_EQ(::chmod(at("secret").c_str(), 0600), 0);
  EXPECT_EQ(dir.readFile("secret"), std::string(1000, 's'));
}

bool lockedByOthers(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  if (fd >= 0) ::close(fd);
  return locked;
}

// In a child whose descriptor `standard` is open on `path` with `flags`: an output open of
// `path`, a cut, a write of "report" and the close, then "after" written to `standard`
// itself. The exit code names the first step that went wrong.
int outputThroughStandardDescriptor(const std::string& path, int standard, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0 || ::dup2(fd, standard) < 0) return 10;
  ::close(fd);
  HostPlatform run;
  auto opened = run.openFile(path, intentOf(AccessMode::WriteOnly));
  if (!opened.ok()) return 11;
  if (!lockedByOthers(path)) return 13;
  if (opened.value->cutHere() != PlatformError::None) return 14;
  if (opened.value->write(bytesOf("report")).written != 6) return 15;
  if (opened.value->close() != PlatformError::None) return 16;
  if (lockedByOthers(path)) return 17;
  if ((flags & O_ACCMODE) != O_RDONLY && ::write(standard, "after", 5) != 5) return 18;
  return 0;
}

// The report on the file that is open as standard output or standard error, as in
// `korvante >> run.log` with the report linked to /dev/stdout: it goes through that
// descriptor, at its position and in its mode, and is never cut, so the log's earlier lines
// and the run's own error line stay; the file's own descriptor holds the lock meanwhile.
TEST(StandardFileRoutes, OutputGoesThroughTheStandardDescriptorOnTheFile) {
  struct Case {
    const char* name;
    int standard;
    int flags;
    std::string after;
  };
  const std::string old = "an earlier line,";
  const Case cases[] = {
      {"appending standard output", STDOUT_FILENO, O_WRONLY | O_APPEND, old + "reportafter"},
      {"appending standard error", STDERR_FILENO, O_WRONLY | O_APPEND, old + "reportafter"},
      {"standard output at the start", STDOUT_FILENO, O_RDWR, "reportafterline,"},
      // Standard output open only for reading is no way out: the file is cut and written.
      {"standard output for reading", STDOUT_FILENO, O_RDONLY, "report"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDirectory dir;
    dir.writeFile("log", old);
    const std::string path = dir.pathOf("log");
    const auto child = testing::runChild(
        [&] { return outputThroughStandardDescriptor(path, c.standard, c.flags); });
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(dir.readFile("log"), c.after);
  }
}

// Where /proc is not mounted (a bare chroot), the reached file is opened again by its name
// and must still be the file reached.
TEST(PosixOpenWithoutProc, OpensByNameWhatTheWalkReached) {
  if (const std::string& why = testing::whyNoOwnMountNamespace(); !why.empty()) GTEST_SKIP() << why;
  testing::ScratchDirectory dir;
  dir.writeFile("user.dat", "users");
  dir.writeFile("report", "old");
  const std::string directory = dir.path();
  const auto child = testing::runChild([&] {
    if (!testing::enterOwnMountNamespace() || !testing::hideProc() ||
        !testing::dropCapabilities()) {
      return 77;
    }
    if (::access("/proc/self/fd", F_OK) == 0) return 78;
    HostPlatform run;
    const auto user = run.openFile(directory + "/USER.DAT", intentOf(AccessMode::ReadWrite));
    if (!user.ok()) return 10;
    std::vector<std::uint8_t> bytes(16);
    const auto read = user.value->readAt(0, bytes);
    if (read.value != 5 || std::string(bytes.begin(), bytes.begin() + 5) != "users") return 11;
    const FileIdentity opened[] = {user.value->identity()};
    if (run.openFile(directory + "/user.dat", {AccessMode::WriteOnly, FileUse::Output, opened})
            .error != PlatformError::AccessDenied) {
      return 12;
    }
    auto report = run.openFile(directory + "/report", intentOf(AccessMode::WriteOnly));
    if (!report.ok() || report.value->cutHere() != PlatformError::None ||
        report.value->write(bytesOf("new")).written != 3 ||
        report.value->close() != PlatformError::None) {
      return 13;
    }
    return user.value->close() == PlatformError::None ? 0 : 14;
  });
  if (child.exitCode == 77) GTEST_SKIP() << "cannot hide /proc in a mount namespace here";
  EXPECT_EQ(child.exitCode, 0);
  EXPECT_EQ(dir.readFile("report"), "new");
  EXPECT_EQ(dir.readFile("user.dat"), "users");
}

}  // namespace
}  // namespace korvante
