// End-to-end runs of the built korvante on files that the run shares with others: the file
// that is open as its standard output or standard error, files on which another program
// holds a lease, and a user file that inotify watchers and an overlay file system look at. After
// every run "userfile.dat" is compared byte for byte with what it held before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/call_sites.h"
#include "support/expected_report.h"
#include "support/posix/file_faults.h"
#include "support/posix/mount_namespace.h"
#include "support/posix/ordinary_user.h"
#include "support/posix/posix_lease_holder.h"
#include "support/posix/tmpfs_mount.h"
#include "support/raised_error.h"
#include "support/run_binary.h"
#include "support/scratch_directory.h"
#include "tools/user_file_list.h"

namespace korvante {
namespace {

using testing::emptyTallyReport;
using testing::locatedReport;
using testing::reportOfUsersAged30;
using testing::ScratchDirectory;
using testing::usersAged30;

const std::string noUserCounted = locatedReport("Overflow", sites::barQuotient);

// Runs korvante in `directory` with standard input from /dev/null, its output collected.
// `wrapper` goes in front of the program, such as `asUser65534`.
testing::RunResult runIn(const std::string& directory, std::vector<std::string> wrapper = {},
                         const std::string& binary = KORVANTE_BINARY) {
  testing::RunOptions options;
  options.binary = binary;
  options.directory = directory;
  options.environment = {{"TZ", "UTC0"}, {"NO87", std::nullopt}};
  options.wrapper = std::move(wrapper);
  return testing::runBinary(options);
}

// Runs korvante in `directory` with standard output and standard error on the test's
// descriptors `output` and `error`.
testing::RunResult runWithStandardDescriptors(const std::string& directory, int output, int error) {
  testing::RunOptions options;
  options.directory = directory;
  options.environment = {{"TZ", "UTC0"}, {"NO87", std::nullopt}};
  options.inChild = [output, error] {
    ::dup2(output, STDOUT_FILENO);
    ::dup2(error, STDERR_FILENO);
  };
  return testing::runBinary(options);
}

const std::vector<std::string> asUser65534 = {"setpriv", "--reuid=65534", "--regid=65534",
                                              "--clear-groups", "--"};

// Whether a descriptor of its own can lock `path`: no run left a lock on it behind, not even
// on the open file that the test still shares with the finished run.
bool lockableByAnotherOpen(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return locked;
}

// --- The report on standard output's or standard error's file --------------------------

enum class LogOn { Output, Error, Both };

struct StandardFileCase {
  const char* name;
  std::string users;       // "userfile.dat"
  const char* reportLink;  // what "AGESTATS.TXT" links to; nullptr when it is the log itself
  const char* logName;     // the file that the run's standard output or error is open on
  LogOn logOn;
  int appending;          // O_APPEND or 0
  off_t position;         // where a descriptor that does not append stands
  std::string oldLog;     // the log before the run (unused when the log is the user file)
  std::string log;        // the log after the run
  std::string elsewhere;  // what the descriptor not on the log received
};

std::vector<StandardFileCase> standardFileCases() {
  const std::string oneUser = usersAged30(1);
  const std::string report = reportOfUsersAged30("   1");
  const std::string old = "an earlier line\n";
  const std::string longOld(1000, 'o');
  return {
      {"appending log through /dev/stdout", oneUser, "/dev/stdout", "run.log", LogOn::Output,
       O_APPEND, 0, old, old + report, ""},
      {"appending log through /dev/stdout, no user counted", "", "/dev/stdout", "run.log",
       LogOn::Output, O_APPEND, 0, old, old + noUserCounted + emptyTallyReport, ""},
      {"log written from where its descriptor stands, nothing cut", oneUser, "/dev/stdout",
       "run.log", LogOn::Output, 0, 10, longOld,
       longOld.substr(0, 10) + report + longOld.substr(10 + report.size()), ""},
      {"log written from where its descriptor stands, no user counted", "", "/dev/stdout",
       "run.log", LogOn::Output, 0, 10, longOld,
       longOld.substr(0, 10) + noUserCounted + emptyTallyReport +
           longOld.substr(10 + noUserCounted.size() + emptyTallyReport.size()),
       ""},
      {"appending log through /dev/stderr", "", "/dev/stderr", "run.log", LogOn::Error, O_APPEND, 0,
       old, old + emptyTallyReport, noUserCounted},
      {"one appending log for both, through /dev/stderr", "", "/dev/stderr", "run.log", LogOn::Both,
       O_APPEND, 0, old, old + noUserCounted + emptyTallyReport, ""},
      {"symbolic link to the log itself", oneUser, "run.log", "run.log", LogOn::Output, O_APPEND, 0,
       old, old + report, ""},
      {"the report itself on standard output", oneUser, nullptr, "AGESTATS.TXT", LogOn::Output,
       O_APPEND, 0, old, old + report, ""},
      // The user file takes no report, whatever descriptor it is open on; the error line goes
      // where the run's standard output is, as it always does.
      {"user file on standard output", oneUser, "/dev/stdout", "userfile.dat", LogOn::Output,
       O_APPEND, 0, "", oneUser + locatedReport("Path/File access error", sites::openReportFile),
       ""},
  };
}

TEST(StandardOutputsFile, TakesTheReportThroughItsDescriptorWithoutACut) {
  for (const StandardFileCase& c : standardFileCases()) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    ScratchDirectory elsewhere;
    dir.writeFile("userfile.dat", c.users);
    const bool logIsUserFile = std::string(c.logName) == "userfile.dat";
    if (!logIsUserFile) dir.writeFile(c.logName, c.oldLog);
    if (c.reportLink != nullptr) {
      ASSERT_EQ(::symlink(c.reportLink, dir.pathOf("AGESTATS.TXT").c_str()), 0);
    }
    const int log = ::open(dir.pathOf(c.logName).c_str(), O_WRONLY | O_CLOEXEC | c.appending);
    const int other =
        ::open(elsewhere.pathOf("other").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(log, 0);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::lseek(log, c.position, SEEK_SET), c.position);
    const auto result = runWithStandardDescriptors(
        dir.path(), c.logOn == LogOn::Error ? other : log, c.logOn == LogOn::Output ? other : log);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(dir.readFile(c.logName), c.log);
    EXPECT_EQ(elsewhere.readFile("other"), c.elsewhere);
    EXPECT_TRUE(lockableByAnotherOpen(dir.pathOf(c.logName)));
    ::close(log);
    ::close(other);
    if (!logIsUserFile) {
      EXPECT_EQ(dir.readFile("userfile.dat"), c.users);
    }
  }
}

// Everything the other end of a stream socket holds, once every writer has closed it.
std::string drained(int fd) {
  std::string bytes;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (got > 0) bytes.append(buffer, static_cast<std::size_t>(got));
    if (got < 0 && errno != EINTR) break;
  }
  return bytes;
}

// A service manager gives the program a socket for standard output and error (systemd's
// journal, inetd), which no open of /dev/stdout reaches; the report goes through the
// descriptor all the same. A socket of the directory that is no standard descriptor stays
// a device that is not there.
TEST(StandardOutputsSocket, TakesTheReportThroughItsDescriptor) {
  struct Case {
    const char* name;
    std::string users;
    const char* reportLink;  // nullptr: "AGESTATS.TXT" is a socket bound in the directory
    LogOn socketOn;
    std::string socket;     // what the socket received
    std::string elsewhere;  // what the standard descriptor not on the socket received
  };
  const std::string oneUser = usersAged30(1);
  const Case cases[] = {
      {"/dev/stdout, good run", oneUser, "/dev/stdout", LogOn::Output, reportOfUsersAged30("   1"),
       ""},
      {"/dev/stdout, no user counted", "", "/dev/stdout", LogOn::Output,
       noUserCounted + emptyTallyReport, ""},
      {"/dev/stderr, no user counted", "", "/dev/stderr", LogOn::Error, emptyTallyReport,
       noUserCounted},
      {"/dev/stderr with both on the socket", "", "/dev/stderr", LogOn::Both,
       noUserCounted + emptyTallyReport, ""},
      {"a socket bound in the directory", oneUser, nullptr, LogOn::Output,
       locatedReport("Device unavailable", sites::openReportFile), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    ScratchDirectory elsewhere;
    dir.writeFile("userfile.dat", c.users);
    int bound = -1;
    if (c.reportLink != nullptr) {
      ASSERT_EQ(::symlink(c.reportLink, dir.pathOf("AGESTATS.TXT").c_str()), 0);
    } else {
      bound = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string path = dir.pathOf("AGESTATS.TXT");
      if (path.size() >= sizeof address.sun_path) GTEST_SKIP() << "the scratch path is too long";
      path.copy(address.sun_path, path.size());
      ASSERT_EQ(::bind(bound, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const int other =
        ::open(elsewhere.pathOf("other").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(other, 0);
    const auto result =
        runWithStandardDescriptors(dir.path(), c.socketOn == LogOn::Error ? other : ends[1],
                                   c.socketOn == LogOn::Output ? other : ends[1]);
    ::close(ends[1]);
    ::close(other);
    if (bound >= 0) ::close(bound);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(drained(ends[0]), c.socket);
    ::close(ends[0]);
    EXPECT_EQ(elsewhere.readFile("other"), c.elsewhere);
    EXPECT_EQ(dir.readFile("userfile.dat"), c.users);
  }
}

// A socket left non-blocking and full: the report waits for room, as the error line does.
TEST(StandardOutputsSocket, LeftNonBlockingAndFullIsWaitedFor) {
  ScratchDirectory dir;
  const std::string users = usersAged30(1);
  dir.writeFile("userfile.dat", users);
  ASSERT_EQ(::symlink("/dev/stdout", dir.pathOf("AGESTATS.TXT").c_str()), 0);
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  const std::string filler = testing::fillUntilFull(ends[1]);
  ASSERT_EQ(errno, EAGAIN);
  testing::RunOptions options;
  options.directory = dir.path();
  options.environment = {{"TZ", "UTC0"}, {"NO87", std::nullopt}};
  options.inChild = [&] { ::dup2(ends[1], STDOUT_FILENO); };
  std::string received;
  options.whileRunning = [&](int) {
    ::close(ends[1]);
    // The report waits for room instead of failing.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    received = drained(ends[0]);
    ::close(ends[0]);
  };
  const testing::RunResult result = testing::runBinary(options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(received == filler + reportOfUsersAged30("   1"))
      << "the last bytes: "
      << received.substr(received.size() - std::min<std::size_t>(received.size(), 80));
  EXPECT_EQ(dir.readFile("userfile.dat"), users);
}

// One run at a time holds for a report on standard output's file too.
TEST(StandardOutputsFile, HeldByAnotherRunIsLeftAlone) {
  ScratchDirectory dir;
  const std::string users = usersAged30(1);
  const std::string old = "an earlier line\n";
  dir.writeFile("userfile.dat", users);
  dir.writeFile("run.log", old);
  ASSERT_EQ(::symlink("/dev/stdout", dir.pathOf("AGESTATS.TXT").c_str()), 0);
  const int holder = ::open(dir.pathOf("run.log").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const int log = ::open(dir.pathOf("run.log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(log, 0);
  const auto result = runWithStandardDescriptors(dir.path(), log, log);
  ::close(log);
  ::close(holder);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(dir.readFile("run.log"),
            old + locatedReport("Permission denied", sites::openReportFile));
  EXPECT_EQ(dir.readFile("userfile.dat"), users);
}

// Left as DOS had it: its sharing let a reader keep writers out, and a shared lock does so.
TEST(ReportHeldByAReader, EndsTheRunAndIsLeftAlone) {
  ScratchDirectory dir;
  const std::string users = usersAged30(1);
  const std::string old = "an old report\r\n";
  dir.writeFile("userfile.dat", users);
  dir.writeFile("AGESTATS.TXT", old);
  const int reader = ::open(dir.pathOf("AGESTATS.TXT").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(::flock(reader, LOCK_SH | LOCK_NB), 0);
  const testing::RunResult result = runIn(dir.path());
  ::close(reader);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, locatedReport("Permission denied", sites::openReportFile));
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), old);
  EXPECT_EQ(dir.readFile("userfile.dat"), users);
}

// --- Files on which another program holds a lease ----------------------------------------

// A lease is no lock: its holder gives way when asked, and the run's open waits for that as
// every other program's open does, instead of ending with "Permission denied".
TEST(LeasedFile, TheRunWaitsForTheHolderToGiveWay) {
  struct Case {
    const char* name;
    const char* leased;
    int leaseType;
  };
  const Case cases[] = {
      {"a reader's lease on the report", "AGESTATS.TXT", F_RDLCK},
      {"a writer's lease on the user file", "userfile.dat", F_WRLCK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    const std::string users = usersAged30(3);
    dir.writeFile("userfile.dat", users);
    dir.writeFile("AGESTATS.TXT", "an old report\r\n");
    testing::LeaseHolder holder(dir.pathOf(c.leased), c.leaseType,
                                testing::LeaseHolder::Way::GivesWay, 20);
    if (!holder.holding()) GTEST_SKIP() << "no lease on a file here";
    const testing::RunResult result = runIn(dir.path());
    EXPECT_EQ(holder.breaksAsked(), 1);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(dir.readFile("AGESTATS.TXT"), reportOfUsersAged30("   3"));
    EXPECT_EQ(dir.readFile("userfile.dat"), users);
  }
}

// --- A user file that is only read -------------------------------------------------------

// The open and close events of a file, in their order, from an inotify watch.
// With `entry`, `path` is a directory and only that entry's events count: a watch on a
// file needs read access to it, a watch on its directory does not.
class CloseWatch {
 public:
  explicit CloseWatch(const std::string& path, std::string entry = {})
      : entry_(std::move(entry)),
        fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
        watch_(fd_ < 0
                   ? -1
                   : ::inotify_add_watch(fd_, path.c_str(),
                                         IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
  }
  ~CloseWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  CloseWatch(const CloseWatch&) = delete;
  CloseWatch& operator=(const CloseWatch&) = delete;

  bool watching() const { return watch_ >= 0; }

  std::vector<std::string> events() const {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        at += sizeof(inotify_event) + event->len;
        if (!entry_.empty() && (event->len == 0 || event->name != entry_)) continue;
        if ((event->mask & IN_OPEN) != 0) names.emplace_back("open");
        if ((event->mask & IN_MODIFY) != 0) names.emplace_back("modify");
        if ((event->mask & IN_CLOSE_WRITE) != 0) names.emplace_back("close after write");
        if ((event->mask & IN_CLOSE_NOWRITE) != 0) names.emplace_back("close after reading");
      }
    }
    return names;
  }

 private:
  std::string entry_;
  int fd_;
  int watch_;
};

TEST(UserFileOnlyRead, GivesInotifyWatchersNoCloseAfterWrite) {
  struct Case {
    const char* name;
    std::string users;
    mode_t permissions;
    std::string standardOutput;
    std::string report;
  };
  const Case cases[] = {
      {"a run that ends normally", usersAged30(3), 0644, "", reportOfUsersAged30("   3")},
      {"a run that counts no user", "", 0644, noUserCounted, emptyTallyReport},
      // Refused writing before any open for it, though root's would be granted.
      {"a read-only user file", usersAged30(3), 0444, "", reportOfUsersAged30("   3")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    dir.writeFile("userfile.dat", c.users);
    ASSERT_EQ(::chmod(dir.pathOf("userfile.dat").c_str(), c.permissions), 0);
    const CloseWatch watch(dir.pathOf("userfile.dat"));
    if (!watch.watching()) GTEST_SKIP() << "no inotify watch here: " << std::strerror(errno);
    const testing::RunResult result = runIn(dir.path());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, c.standardOutput);
    EXPECT_EQ(dir.readFile("AGESTATS.TXT"), c.report);
    EXPECT_EQ(watch.events(), (std::vector<std::string>{"open", "close after reading"}));
    EXPECT_EQ(dir.readFile("userfile.dat"), c.users);
  }
}

// A user file that its user may read but not write: the open's tries with less access
// leave no write open behind either.
TEST(UserFileOnlyRead, OfAnotherUserGivesNoCloseAfterWriteEither) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as user 65534 on root's user file";
  if (std::string why = testing::whyUser65534CannotStartTheProgram(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  ScratchDirectory dir;
  std::vector<std::string> probe = asUser65534;
  probe.emplace_back("true");
  if (runIn(dir.path(), probe, testing::programForUser65534()).exitCode != 0) {
    GTEST_SKIP() << "cannot run as user 65534 (setpriv)";
  }
  const std::string users = usersAged30(3);
  dir.writeFile("userfile.dat", users);
  ASSERT_EQ(::chmod(dir.pathOf("userfile.dat").c_str(), 0644), 0);
  const CloseWatch watch(dir.pathOf("userfile.dat"));
  if (!watch.watching()) GTEST_SKIP() << "no inotify watch here: " << std::strerror(errno);
  const testing::RunResult result = runIn(dir.path(), asUser65534, testing::programForUser65534());
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), reportOfUsersAged30("   3"));
  EXPECT_EQ(watch.events(), (std::vector<std::string>{"open", "close after reading"}));
  EXPECT_EQ(dir.readFile("userfile.dat"), users);
}

// A report that leads to the user file is refused without the user file being opened for
// writing: a write open that is refused afterwards shows to watchers all the same.
TEST(UserFileOnlyRead, ThatTheReportLeadsToIsNotOpenedForWriting) {
  struct Case {
    const char* name;
    int (*link)(const char* target, const char* name);
  };
  const Case cases[] = {{"a symbolic link", ::symlink}, {"a hard link", ::link}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    const std::string users = usersAged30(3);
    dir.writeFile("userfile.dat", users);
    ASSERT_EQ(c.link(dir.pathOf("userfile.dat").c_str(), dir.pathOf("AGESTATS.TXT").c_str()), 0);
    const CloseWatch watch(dir.pathOf("userfile.dat"));
    if (!watch.watching()) GTEST_SKIP() << "no inotify watch here: " << std::strerror(errno);
    const testing::RunResult result = runIn(dir.path());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput,
              locatedReport("Path/File access error", sites::openReportFile));
    // The user file's own open only: the report's is refused on the file it reached, which
    // it does not open at all.
    EXPECT_EQ(watch.events(), (std::vector<std::string>{"open", "close after reading"}));
    EXPECT_EQ(dir.readFile("userfile.dat"), users);
  }
}

// A user file that its user may write but not read, as a run under umask 0777 creates it:
// the open's retries would end in a write-only open, a write open for watchers like any
// other. The first read fails as it did, and nothing else changes.
TEST(UserFileOnlyRead, ThatItsUserMayNotReadGivesNoCloseAfterWriteEither) {
  struct Case {
    const char* name;
    std::string users;
    std::string standardOutput;
    const char* report;  // nullptr: no report
  };
  const Case cases[] = {
      {"an empty user file", "", noUserCounted, emptyTallyReport.c_str()},
      {"a user file with records", usersAged30(3),
       locatedReport("Path/File access error", sites::readUserRecord), nullptr},
  };
  // Root reads every file; an ordinary user is needed.
  const bool asRoot = ::geteuid() == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    if (asRoot) {
      if (std::string why = testing::whyUser65534CannotStartTheProgram(); !why.empty()) {
        GTEST_SKIP() << why;
      }
      std::vector<std::string> probe = asUser65534;
      probe.emplace_back("true");
      if (runIn(dir.path(), probe, testing::programForUser65534()).exitCode != 0) {
        GTEST_SKIP() << "cannot run as user 65534 (setpriv)";
      }
      ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    }
    dir.writeFile("userfile.dat", c.users);
    const std::string path = dir.pathOf("userfile.dat");
    if (asRoot) {
      ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    const CloseWatch watch(dir.path(), "userfile.dat");
    if (!watch.watching()) GTEST_SKIP() << "no inotify watch here: " << std::strerror(errno);
    const testing::RunResult result =
        runIn(dir.path(), asRoot ? asUser65534 : std::vector<std::string>{},
              testing::programForUser65534());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, c.standardOutput);
    if (c.report != nullptr) {
      EXPECT_EQ(dir.readFile("AGESTATS.TXT"), c.report);
    } else {
      EXPECT_FALSE(dir.exists("AGESTATS.TXT"));
    }
    EXPECT_EQ(watch.events(), std::vector<std::string>{});
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(dir.readFile("userfile.dat"), c.users);
  }
}

// A reader's lease on the user file, as a backup tool takes one, is not broken by a run.
TEST(UserFileOnlyRead, KeepsAReadersLease) {
  ScratchDirectory dir;
  const std::string users = usersAged30(3);
  dir.writeFile("userfile.dat", users);
  const int reader = ::open(dir.pathOf("userfile.dat").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // A lease break is told by SIGIO, which would end the test.
  struct sigaction ignore {
  }, saved{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGIO, &ignore, &saved);
  if (::fcntl(reader, F_SETLEASE, F_RDLCK) != 0) {
    const int error = errno;
    ::close(reader);
    ::sigaction(SIGIO, &saved, nullptr);
    GTEST_SKIP() << "no lease on a file here: " << std::strerror(error);
  }
  const testing::RunResult result = runIn(dir.path());
  const int lease = ::fcntl(reader, F_GETLEASE);
  ::close(reader);
  ::sigaction(SIGIO, &saved, nullptr);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), reportOfUsersAged30("   3"));
  EXPECT_EQ(lease, F_RDLCK);
  EXPECT_EQ(dir.readFile("userfile.dat"), users);
}

// An overlay file system mounted for one test, in the test process's own mount namespace.
class OverlayMount {
 public:
  OverlayMount(const std::string& lower, const std::string& upper, const std::string& work,
               std::string merged)
      : merged_(std::move(merged)) {
    const testing::MountPrivileges privileges;
    if (!privileges.held()) {
      whyNot_ = privileges.whyNot();
      return;
    }
    const std::string options = "lowerdir=" + lower + ",upperdir=" + upper + ",workdir=" + work;
    if (::mount("overlay", merged_.c_str(), "overlay", MS_NOSUID | MS_NODEV, options.c_str()) !=
        0) {
      whyNot_ = testing::whyMountRefused("an overlay file system", errno);
      return;
    }
    mounted_ = true;
  }
  ~OverlayMount() {
    if (!mounted_) return;
    const testing::MountPrivileges privileges;
    if (::umount(merged_.c_str()) != 0) ::umount2(merged_.c_str(), MNT_DETACH);
  }
  OverlayMount(const OverlayMount&) = delete;
  OverlayMount& operator=(const OverlayMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& whyNot() const { return whyNot_; }

 private:
  std::string merged_;
  bool mounted_ = false;
  std::string whyNot_;
};

// The user file lies in the lower layer; the upper layer, a small tmpfs, has room for the
// report but not for a copy of the larger user file.
TEST(UserFileOnlyRead, StaysInTheLowerLayerOfAnOverlay) {
  struct Case {
    const char* name;
    std::string users;
    std::string report;
    mode_t permissions;
    bool reportLinkedToUserFile;  // "AGESTATS.TXT" a symbolic link to it in the lower layer
    std::string standardOutput;
  };
  const Case cases[] = {
      {"a small user file", usersAged30(3), reportOfUsersAged30("   3"), 0644, false, ""},
      {"a user file larger than the upper layer's room", usersAged30(300),
       reportOfUsersAged30(" 300"), 0644, false, ""},
      // Root's open for writing, refused only after, would copy it up first.
      {"a read-only user file larger than the upper layer's room", usersAged30(300),
       reportOfUsersAged30(" 300"), 0444, false, ""},
      // Refused as a report, and not copied up on the way: a copy would not fit.
      {"a report linked to the larger user file", usersAged30(300), usersAged30(300), 0644, true,
       locatedReport("Path/File access error", sites::openReportFile)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    for (const char* sub : {"lower", "changes", "merged"}) {
      ASSERT_EQ(::mkdir(dir.pathOf(sub).c_str(), 0755), 0);
    }
    testing::TmpfsMount changes(dir.pathOf("changes"), "size=64k");
    if (!changes.mounted()) GTEST_SKIP() << changes.whyNot();
    ASSERT_EQ(::mkdir(dir.pathOf("changes/upper").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.pathOf("changes/work").c_str(), 0755), 0);
    dir.writeFile("lower/userfile.dat", c.users);
    ASSERT_EQ(::chmod(dir.pathOf("lower/userfile.dat").c_str(), c.permissions), 0);
    if (c.reportLinkedToUserFile) {
      ASSERT_EQ(::symlink("userfile.dat", dir.pathOf("lower/AGESTATS.TXT").c_str()), 0);
    }
    const OverlayMount overlay(dir.pathOf("lower"), dir.pathOf("changes/upper"),
                               dir.pathOf("changes/work"), dir.pathOf("merged"));
    if (!overlay.mounted()) GTEST_SKIP() << overlay.whyNot();
    const testing::RunResult result = runIn(dir.pathOf("merged"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, c.standardOutput);
    EXPECT_EQ(dir.readFile("merged/AGESTATS.TXT"), c.report);
    EXPECT_EQ(dir.readFile("merged/userfile.dat"), c.users);
    EXPECT_EQ(dir.readFile("lower/userfile.dat"), c.users);
    EXPECT_FALSE(dir.exists("changes/upper/userfile.dat"));
  }
}

}  // namespace
}  // namespace korvante
