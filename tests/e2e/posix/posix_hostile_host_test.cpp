// The built korvante on a POSIX host that gives it less than DOS did: standard descriptors
// closed, a standard output that would block, a reader that goes away, a umask that clears the
// owner's write bit, a directory that cannot be listed, a signal or a non-blocking terminal at
// the key prompt, a SIGFPE from outside, short memory. After every run "userfile.dat" holds
// exactly what it held before.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/call_sites.h"
#include "support/expected_report.h"
#include "support/posix/child_process.h"
#include "support/posix/file_faults.h"
#include "support/posix/mount_namespace.h"
#include "support/posix/ordinary_user.h"
#include "support/raised_error.h"
#include "support/run_binary.h"
#include "support/scratch_directory.h"
#include "tools/user_file_list.h"

namespace korvante {
namespace {

using testing::emptyTallyReport;
using testing::locatedReport;
using testing::ScratchDirectory;

const std::string promptText = "\r\nHit any key to return to system";
const std::string noUserCounted = locatedReport("Overflow", sites::barQuotient);

bool underEmulator() {
  return !testing::emulatorCommand().empty();
}

// The address space of a process under AddressSanitizer is mostly shadow memory, so a limit
// on it stops the process before it starts.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif
#else
constexpr bool underAddressSanitizer = false;
#endif

// Replaces the calling process (a forked child) with korvante in `directory`.
[[noreturn]] void execKorvante(const std::string& directory) {
  ::setenv("TZ", "UTC0", 1);
  ::unsetenv("NO87");
  testing::execProgramIn(directory);
}

// A run of korvante in `directory` as the end-to-end tests start it, in UTC, without NO87,
// with standard input from /dev/null.
testing::RunOptions korvanteIn(const std::string& directory) {
  testing::RunOptions options;
  options.directory = directory;
  options.environment = {{"TZ", "UTC0"}, {"NO87", std::nullopt}};
  return options;
}

bool exitedWithZero(const testing::RunResult& result) {
  return result.signal == 0 && result.exitCode == 0;
}

// How a run ended, for messages.
std::string ending(const testing::RunResult& result) {
  return result.signal != 0 ? std::string("signal ") + ::sigabbrev_np(result.signal)
                            : "exit " + std::to_string(result.exitCode);
}

// --- Closed standard descriptors ------------------------------------------------------

TEST(ClosedStandardHandles, NoFileOfTheRunTakesTheirPlace) {
  struct Case {
    std::string name;
    std::vector<int> closed;
    std::uint64_t userFileLength;  // a sparse user file of zeros; 12,123,975 is too large
    std::string output;            // what standard output receives while it is open
    std::string report;            // "AGESTATS.TXT" after the run
  };
  const std::string oldReport = "old report\r\n";
  const Case cases[] = {
      {"output closed, empty user file", {1}, 0, "", emptyTallyReport},
      {"output closed, user file too large", {1}, 12'123'975, "", oldReport},
      {"all three closed, user file too large", {0, 1, 2}, 12'123'975, "", oldReport},
      {"all three closed, empty user file", {0, 1, 2}, 0, "", emptyTallyReport},
      {"input and error closed",
       {0, 2},
       12'123'975,
       locatedReport("Overflow", sites::recordCountToInteger),
       oldReport},
      {"input closed, empty user file", {0}, 0, noUserCounted, emptyTallyReport},
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    dir.writeSparseFile("userfile.dat", c.userFileLength);
    dir.writeFile("AGESTATS.TXT", oldReport);
    const std::string userFile = dir.readFile("userfile.dat");
    testing::RunOptions options = korvanteIn(dir.path());
    options.inChild = [&] {
      for (const int fd : c.closed) ::close(fd);
    };
    const testing::RunResult run = testing::runBinary(options);
    EXPECT_TRUE(exitedWithZero(run)) << c.name << ": " << ending(run);
    EXPECT_EQ(run.standardOutput, c.output) << c.name;
    EXPECT_EQ(dir.readFile("AGESTATS.TXT"), c.report) << c.name;
    EXPECT_TRUE(dir.readFile("userfile.dat") == userFile) << c.name;
  }
}

TEST(ClosedStandardHandles, WithoutDevNullAClosedPipeTakesTheirPlace) {
  if (const std::string& why = testing::whyNoOwnMountNamespace(); !why.empty()) GTEST_SKIP() << why;
  ScratchDirectory dir;
  dir.writeSparseFile("userfile.dat", 12'123'975);
  dir.writeFile("AGESTATS.TXT", "old");
  const std::string userFile = dir.readFile("userfile.dat");
  testing::RunOptions options = korvanteIn(dir.path());
  options.inChild = [] {
    // A private mount namespace whose /dev is an empty tmpfs: /dev/null cannot be opened.
    if (!testing::enterOwnMountNamespace() ||
        ::mount("none", "/dev", "tmpfs", 0, "size=16k") != 0) {
      ::_exit(97);
    }
    ::close(STDOUT_FILENO);
  };
  const testing::RunResult run = testing::runBinary(options);
  if (run.exitCode == 97) {
    GTEST_SKIP() << "this machine refused a tmpfs over /dev in a mount namespace of the test's own";
  }
  EXPECT_TRUE(exitedWithZero(run)) << ending(run);
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), "old");
  EXPECT_TRUE(dir.readFile("userfile.dat") == userFile);
}

// --- Few free descriptors ---------------------------------------------------------------

// A run may hold only so many descriptors (ulimit -n); an open never needed more than two at
// once, its directory and the file, so a run with two free still writes its report, and
// through standard output's descriptor where the report leads there.
struct FewDescriptorsCase {
  std::string name;
  int free;                  // descriptors above the three standard ones
  std::string userFileName;  // an empty user file
  std::string reportLink;    // what "AGESTATS.TXT" links to, "" for an old report
  bool outputToLog;          // standard output on the file "log" instead of the test's pipe
  std::string output;        // what the test's pipe receives
  std::string report;        // "AGESTATS.TXT", or "log" where the report leads to it
};

const std::string oldReportLine = "old report\r\n";

// Runs `c`, in a mount namespace without /proc when `withoutProc`; false when the machine
// refuses that namespace.
bool runWithFewDescriptors(const FewDescriptorsCase& c, bool withoutProc) {
  constexpr int noNamespace = 97;
  SCOPED_TRACE(c.name);
  ScratchDirectory dir;
  dir.writeFile(c.userFileName, "");
  if (c.reportLink.empty()) {
    dir.writeFile("AGESTATS.TXT", oldReportLine);
  } else {
    EXPECT_EQ(::symlink(c.reportLink.c_str(), dir.pathOf("AGESTATS.TXT").c_str()), 0);
  }
  dir.writeFile("log", "");
  const int log = ::open(dir.pathOf("log").c_str(), O_WRONLY | O_CLOEXEC);
  EXPECT_GE(log, 0);
  testing::RunOptions options = korvanteIn(dir.path());
  const auto limit = static_cast<rlim_t>(3 + c.free);
  options.inChild = [&] {
    if (withoutProc && (!testing::enterOwnMountNamespace() || !testing::hideProc())) {
      ::_exit(noNamespace);
    }
    if (c.outputToLog) ::dup2(log, STDOUT_FILENO);
    // Nothing of the test's below the limit stays open in the program.
    for (int fd = 3; fd < static_cast<int>(limit); ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    rlimit descriptors{};
    ::getrlimit(RLIMIT_NOFILE, &descriptors);
    descriptors.rlim_cur = limit;
    ::setrlimit(RLIMIT_NOFILE, &descriptors);
  };
  const testing::RunResult run = testing::runBinary(options);
  ::close(log);
  if (withoutProc && run.exitCode == noNamespace) return false;
  EXPECT_TRUE(exitedWithZero(run)) << ending(run);
  EXPECT_EQ(run.standardOutput, c.output);
  EXPECT_EQ(dir.readFile(c.outputToLog ? "log" : "AGESTATS.TXT"), c.report);
  EXPECT_EQ(dir.readFile(c.userFileName), "");
  return true;
}

TEST(FewFreeDescriptors, TwoAreEnoughForEveryOpenOfARun) {
  if (underEmulator()) GTEST_SKIP() << "the emulator needs descriptors of its own";
  const FewDescriptorsCase cases[] = {
      {"two free", 2, "userfile.dat", "", false, noUserCounted, emptyTallyReport},
      {"two free, user file in capitals", 2, "USERFILE.DAT", "", false, noUserCounted,
       emptyTallyReport},
      {"two free, report to standard output's file", 2, "userfile.dat", "/dev/stdout", true, "",
       noUserCounted + emptyTallyReport},
      {"three free, report to standard output's file", 3, "userfile.dat", "/dev/stdout", true, "",
       noUserCounted + emptyTallyReport},
      {"one free", 1, "userfile.dat", "", false,
       locatedReport("Path/File access error", sites::openUserFile), oldReportLine},
  };
  for (const FewDescriptorsCase& c : cases) runWithFewDescriptors(c, false);
}

// Without /proc the file is opened by its name beside its directory, and two are enough too.
TEST(FewFreeDescriptors, TwoAreEnoughWithoutProc) {
  if (underEmulator()) GTEST_SKIP() << "the emulator needs descriptors of its own";
  if (underAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot start without /proc";
  if (const std::string& why = testing::whyNoOwnMountNamespace(); !why.empty()) GTEST_SKIP() << why;
  const FewDescriptorsCase cases[] = {
      {"two free", 2, "userfile.dat", "", false, noUserCounted, emptyTallyReport},
      {"two free, user file in capitals", 2, "USERFILE.DAT", "", false, noUserCounted,
       emptyTallyReport},
      {"one free", 1, "userfile.dat", "", false,
       locatedReport("Path/File access error", sites::openUserFile), oldReportLine},
  };
  for (const FewDescriptorsCase& c : cases) {
    if (!runWithFewDescriptors(c, true)) {
      GTEST_SKIP() << "this machine refused to hide /proc in a mount namespace of the test's own";
    }
  }
}

// --- Standard output that would block -------------------------------------------------

TEST(BlockingStandardOutput, AFullNonBlockingPipeGetsEveryByteOnceItDrains) {
  ScratchDirectory dir;
  dir.writeFile("userfile.dat", "");
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const std::string filler = testing::fillUntilFull(ends[1]);
  ASSERT_EQ(errno, EAGAIN);
  testing::RunOptions options = korvanteIn(dir.path());
  options.inChild = [&] { ::dup2(ends[1], STDOUT_FILENO); };
  std::string drained;
  bool stillRunning = false;
  options.whileRunning = [&](int child) {
    ::close(ends[1]);
    // The report waits for room instead of being dropped.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    siginfo_t state{};
    stillRunning =
        ::waitid(P_PID, static_cast<id_t>(child), &state, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        state.si_pid == 0;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(ends[0], buffer, sizeof buffer)) != 0) {
      if (got > 0) drained.append(buffer, static_cast<std::size_t>(got));
      if (got < 0 && errno != EINTR) break;
    }
    ::close(ends[0]);
  };
  const testing::RunResult run = testing::runBinary(options);
  EXPECT_TRUE(stillRunning) << "korvante did not wait for the pipe";
  EXPECT_TRUE(exitedWithZero(run)) << ending(run);
  EXPECT_TRUE(drained == filler + noUserCounted)
      << "the last bytes: "
      << drained.substr(drained.size() - std::min<std::size_t>(drained.size(), 80));
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), emptyTallyReport);
  EXPECT_EQ(dir.readFile("userfile.dat"), "");
}

// --- A reader that goes away --------------------------------------------------------

// The next open of a file by anyone, seen through inotify.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) : fd_(::inotify_init1(IN_CLOEXEC)) {
    if (fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  bool watching() const { return fd_ >= 0; }
  // Whether an open came within `timeoutMs`; the file is open once the event is out.
  bool awaitOpen(int timeoutMs = 10'000) const {
    pollfd event{fd_, POLLIN, 0};
    if (::poll(&event, 1, timeoutMs) != 1) return false;
    alignas(inotify_event) char buffer[sizeof(inotify_event) + NAME_MAX + 1];
    return ::read(fd_, buffer, sizeof buffer) > 0;
  }

 private:
  int fd_;
};

// Fills a pipe through a non-blocking descriptor of it until it takes no more.
void fillPipe(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
}

TEST(ReaderGone, AReportWriteWithoutAReaderEndsInItsReportNotBySigpipe) {
  const testing::Date today = testing::todayAt(0);
  const auto users = tools::userFileBytes({testing::userAged(today, 30)});
  struct Case {
    std::string name;
    std::string userFile;
    bool throughStandardOutput;  // AGESTATS.TXT -> /dev/stdout, standard output the FIFO
    std::string output;          // what the test's standard output pipe receives
  };
  const Case cases[] = {
      {"named pipe, good run",
       {users.begin(), users.end()},
       false,
       locatedReport("Path/File access error", sites::closeReportFile)},
      {"named pipe, empty user file", "", false,
       noUserCounted + locatedReport("Path/File access error", sites::barQuotient)},
      // Standard output has no reader either: the run's report is lost, its end is not.
      {"standard output, good run", {users.begin(), users.end()}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    dir.writeFile("userfile.dat", c.userFile);
    ASSERT_EQ(::mkfifo(dir.pathOf("pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(c.throughStandardOutput ? "/dev/stdout" : "pipe",
                        dir.pathOf("AGESTATS.TXT").c_str()),
              0);
    // The test is the reader, with the pipe full, so the run's write waits until it goes.
    const int reader = ::open(dir.pathOf("pipe").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int writer = ::open(dir.pathOf("pipe").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    fillPipe(reader);
    const OpenWatch watch(dir.pathOf("pipe"));
    if (!watch.watching()) GTEST_SKIP() << "inotify is not available here";
    testing::RunOptions options = korvanteIn(dir.path());
    if (c.throughStandardOutput) options.inChild = [&] { ::dup2(writer, STDOUT_FILENO); };
    bool opened = false;
    options.whileRunning = [&](int) {
      // A run that writes standard output's file through its descriptor opens nothing; its
      // write waits all the same, so the reader goes after a while.
      opened = watch.awaitOpen(c.throughStandardOutput ? 2'000 : 10'000);
      ::close(reader);
    };
    const testing::RunResult run = testing::runBinary(options);
    ::close(writer);
    EXPECT_TRUE(opened || c.throughStandardOutput) << "the run never opened the report";
    EXPECT_TRUE(exitedWithZero(run)) << ending(run);
    EXPECT_EQ(run.standardOutput, c.output);
    EXPECT_TRUE(dir.readFile("userfile.dat") == c.userFile);
  }
}

// --- A umask that clears the owner's write bit ----------------------------------------

// The permission bits of a file, or -1 when it is not there.
int permissionsOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return -1;
  return static_cast<int>(status.st_mode & 07777);
}

// Reads a file that its owner may not read (umask 0777 leaves only the write bit), with its
// permission bits left as they were.
std::string readOwnFile(const ScratchDirectory& dir, const std::string& name) {
  const std::string path = dir.pathOf(name);
  const int bits = permissionsOf(path);
  if (bits < 0) return "(missing)";
  ::chmod(path.c_str(), static_cast<mode_t>(bits) | S_IRUSR);
  std::string bytes = dir.readFile(name);
  ::chmod(path.c_str(), static_cast<mode_t>(bits));
  return bytes;
}

TEST(CreatingUmask, AFileTheRunCreatesIsWritableByItsOwnerAndTheRunWritesIt) {
  for (const bool unprivileged : {false, true}) {
    for (const mode_t mask : {0222u, 0200u, 0277u, 0777u}) {
      const std::string name =
          (unprivileged ? "as user 65534, umask 0" : "as the test's user, umask 0") +
          std::to_string(mask / 64) + std::to_string(mask / 8 % 8) + std::to_string(mask % 8);
      SCOPED_TRACE(name);
      ScratchDirectory dir;
      // The first run creates both files; the second, under the usual umask, replaces the report.
      for (const mode_t runMask : {mask, mode_t{022}}) {
        if (runMask != mask) dir.writeFile("AGESTATS.TXT", "old report\r\n");
        testing::RunOptions options = korvanteIn(dir.path());
        if (unprivileged) {
          if (std::string why = testing::whyUser65534CannotStartTheProgram(); !why.empty()) {
            GTEST_SKIP() << why;
          }
          options.binary = testing::programForUser65534();
        }
        options.inChild = [&] {
          ::umask(runMask);
          if (unprivileged && !testing::becomeUnprivileged()) {
            ::_exit(testing::cannotDropPrivileges);
          }
        };
        const testing::RunResult run = testing::runBinary(options);
        if (run.exitCode == testing::cannotDropPrivileges) {
          GTEST_SKIP() << "cannot become user 65534";
        }
        EXPECT_TRUE(exitedWithZero(run)) << ending(run);
        EXPECT_EQ(run.standardOutput, noUserCounted);
        const int created = static_cast<int>((0666u & ~mask) | 0200u);
        EXPECT_EQ(permissionsOf(dir.pathOf("AGESTATS.TXT")), created);
        EXPECT_EQ(permissionsOf(dir.pathOf("userfile.dat")), created);
        EXPECT_EQ(readOwnFile(dir, "AGESTATS.TXT"), emptyTallyReport);
        EXPECT_EQ(readOwnFile(dir, "userfile.dat"), "");
      }
    }
  }
}

// --- A directory that cannot be listed --------------------------------------------------

// The names in a directory, in byte order.
std::vector<std::string> namesIn(const std::string& directory) {
  std::vector<std::string> names;
  DIR* entries = ::opendir(directory.c_str());
  if (entries == nullptr) return {"cannot list " + directory};
  while (const dirent* entry = ::readdir(entries)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(entries);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(UnlistableDirectory, TheNameIsTriedAsWrittenInUpperAndInLowerCase) {
  const testing::Date today = testing::todayAt(0);
  const auto bytesOf = [&](int age) {
    const auto bytes = tools::userFileBytes({testing::userAged(today, age)});
    return std::string(bytes.begin(), bytes.end());
  };
  const std::string aged30 = bytesOf(30);
  const std::string aged15 = bytesOf(15);
  const std::string oldReport = "old report\r\n";
  struct Case {
    std::string name;
    std::map<std::string, std::string> files;  // before the run
    std::string output;
    std::map<std::string, std::string> after;  // every file after the run
  };
  const Case cases[] = {
      {"user file in upper case",
       {{"USERFILE.DAT", aged30}},
       "",
       {{"AGESTATS.TXT", testing::oneUserReport(5, "30.0")}, {"USERFILE.DAT", aged30}}},
      {"old report in lower case",
       {{"USERFILE.DAT", aged30}, {"agestats.txt", oldReport}},
       "",
       {{"USERFILE.DAT", aged30}, {"agestats.txt", testing::oneUserReport(5, "30.0")}}},
      {"the user file as written comes before upper case",
       {{"userfile.dat", aged15}, {"USERFILE.DAT", aged30}},
       "",
       {{"AGESTATS.TXT", testing::oneUserReport(2, "15.0")},
        {"USERFILE.DAT", aged30},
        {"userfile.dat", aged15}}},
      {"the report as written comes before lower case",
       {{"USERFILE.DAT", aged30}, {"AGESTATS.TXT", oldReport}, {"agestats.txt", oldReport}},
       "",
       {{"AGESTATS.TXT", testing::oneUserReport(5, "30.0")},
        {"USERFILE.DAT", aged30},
        {"agestats.txt", oldReport}}},
      // Only a listing finds a name in mixed case; without one the file is created as written.
      {"user file in mixed case",
       {{"UserFile.Dat", aged30}},
       noUserCounted,
       {{"AGESTATS.TXT", emptyTallyReport}, {"UserFile.Dat", aged30}, {"userfile.dat", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    const std::string box = dir.pathOf("box");
    ASSERT_EQ(::mkdir(box.c_str(), 0700), 0);
    for (const auto& [name, bytes] : c.files) {
      dir.writeFile("box/" + name, bytes);
      ASSERT_EQ(::chmod((box + "/" + name).c_str(), 0666), 0);
    }
    // Entered and written by everyone, listed by no one but root: a drop box.
    ASSERT_EQ(::chmod(box.c_str(), 01333), 0);
    testing::RunOptions options = korvanteIn(box);
    if (std::string why = testing::whyUser65534CannotStartTheProgram(); !why.empty()) {
      GTEST_SKIP() << why;
    }
    options.binary = testing::programForUser65534();
    options.inChild = [] {
      if (!testing::becomeUnprivileged()) ::_exit(testing::cannotDropPrivileges);
    };
    const testing::RunResult run = testing::runBinary(options);
    ASSERT_EQ(::chmod(box.c_str(), 0777), 0);
    if (run.exitCode == testing::cannotDropPrivileges) GTEST_SKIP() << "cannot become user 65534";
    EXPECT_TRUE(exitedWithZero(run)) << ending(run);
    EXPECT_EQ(run.standardOutput, c.output);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : c.after) {
      names.push_back(name);
      EXPECT_TRUE(dir.readFile("box/" + name) == bytes) << name;
    }
    EXPECT_EQ(namesIn(box), names);
  }
}

// --- A working directory longer than a path may be ----------------------------------------

TEST(DeepWorkingDirectory, IsABadFileNameAsAnyTooLongPath) {
  ScratchDirectory dir;
  // 22 levels of 200 bytes: the working directory's path is over 4,400 bytes, past PATH_MAX,
  // so it can only be reached one level at a time.
  const std::string level(200, 'd');
  std::vector<int> levels{::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  ASSERT_GE(levels.back(), 0);
  for (int depth = 0; depth < 22; ++depth) {
    ASSERT_EQ(::mkdirat(levels.back(), level.c_str(), 0755), 0);
    levels.push_back(::openat(levels.back(), level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(levels.back(), 0);
  }
  const std::string users = "0123456789";
  const int userFile =
      ::openat(levels.back(), "userfile.dat", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(userFile, 0);
  ASSERT_EQ(::write(userFile, users.data(), users.size()), static_cast<ssize_t>(users.size()));
  ::close(userFile);

  testing::RunOptions options = korvanteIn(dir.path());
  const int deepest = levels.back();
  options.inChild = [deepest] {
    if (::fchdir(deepest) != 0) ::_exit(97);
  };
  const testing::RunResult run = testing::runBinary(options);
  EXPECT_TRUE(exitedWithZero(run)) << ending(run);
  EXPECT_EQ(run.standardOutput, locatedReport("Bad file name", sites::openUserFile));

  // What the deepest level holds afterwards: the user file as it was, nothing beside it.
  std::string held(64, '\0');
  const int reopened = ::openat(deepest, "userfile.dat", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reopened, 0);
  held.resize(
      static_cast<std::size_t>(std::max<ssize_t>(0, ::read(reopened, held.data(), held.size()))));
  ::close(reopened);
  EXPECT_EQ(held, users);
  struct stat status {};
  EXPECT_NE(::fstatat(deepest, "AGESTATS.TXT", &status, AT_SYMLINK_NOFOLLOW), 0);

  // Taken down one level at a time, as it was made.
  EXPECT_EQ(::unlinkat(deepest, "userfile.dat", 0), 0);
  for (std::size_t depth = levels.size() - 1; depth > 0; --depth) {
    ::close(levels[depth]);
    EXPECT_EQ(::unlinkat(levels[depth - 1], level.c_str(), AT_REMOVEDIR), 0);
  }
  ::close(levels.front());
}

// --- Signals at the key prompt --------------------------------------------------------
// A small shell on the pseudo-terminal: it starts korvante as its foreground job, waits until
// the key prompt has switched the terminal raw, and sends the signal; it then writes its
// findings to the terminal, so the test compares them with the rest of the output.

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Waits until the terminal's canonical mode is `raw ? off : on`; false when it never comes.
bool awaitTerminalMode(bool raw) {
  for (int round = 0; round < 3000; ++round) {
    termios now{};
    if (::tcgetattr(STDIN_FILENO, &now) == 0 && ((now.c_lflag & ICANON) == 0) == raw) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void say(const std::string& text) {
  [[maybe_unused]] auto written = ::write(STDOUT_FILENO, text.data(), text.size());
}

std::string describe(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal ") + ::sigabbrev_np(WTERMSIG(status));
  if (WIFSTOPPED(status)) return "stopped";
  return "status " + std::to_string(status);
}

// Starts korvante as the terminal's foreground job, its own process group.
pid_t startJob(const std::string& directory) {
  const pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    ::signal(SIGTTOU, SIG_DFL);
    execKorvante(directory);
  }
  ::setpgid(job, job);
  ::tcsetpgrp(STDIN_FILENO, job);
  return job;
}

int waitJob(pid_t job, int options = 0) {
  int status = 0;
  while (::waitpid(job, &status, options) < 0 && errno == EINTR) {
  }
  return status;
}

// The shell's findings on the terminal settings: those of the start, or how they differ.
std::string settingsVerdict(const termios& before) {
  termios now{};
  ::tcgetattr(STDIN_FILENO, &now);
  return sameSettings(before, now) ? "settings as before" : "settings changed";
}

class SignalAtThePrompt : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.writeFile("userfile.dat", "");
    userFile = dir.readFile("userfile.dat");
  }
  void TearDown() override { EXPECT_EQ(dir.readFile("userfile.dat"), userFile); }

  // Runs the shell `script` on a pseudo-terminal; once `awaitText` is out, `key` is typed.
  testing::ChildResult runShell(const std::function<std::string(pid_t, const termios&)>& script,
                                std::string_view awaitText, std::string_view key) {
    const std::string directory = dir.path();
    return testing::runChildOnTerminal(
        [&] {
          // The shell takes the terminal back from its job without being stopped for it.
          ::signal(SIGTTOU, SIG_IGN);
          const rlimit noCore{0, 0};
          ::setrlimit(RLIMIT_CORE, &noCore);
          termios before{};
          ::tcgetattr(STDIN_FILENO, &before);
          const pid_t job = startJob(directory);
          std::string findings;
          if (!awaitTerminalMode(true)) {
            ::kill(job, SIGKILL);
            findings = "the terminal never went raw";
          } else {
            findings = script(job, before);
          }
          ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
          say("[" + findings + "]");
          return 0;
        },
        "", awaitText, key);
  }

  ScratchDirectory dir;
  std::string userFile;
};

TEST_F(SignalAtThePrompt, AFatalSignalPutsTheTerminalBackAndEndsByThatSignal) {
  if (const std::string why = testing::whyNoTerminal(); !why.empty()) GTEST_SKIP() << why;
  // SIGFPE included: from outside during the error end it must not start that end again.
  for (const int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGFPE}) {
    const auto result = runShell(
        [signal](pid_t job, const termios& before) {
          ::kill(job, signal);
          const int status = waitJob(job);
          return describe(status) + ", " + settingsVerdict(before);
        },
        promptText, "");
    EXPECT_EQ(result.output, noUserCounted + promptText + "[signal " + ::sigabbrev_np(signal) +
                                 ", settings as before]")
        << ::sigabbrev_np(signal);
    EXPECT_EQ(dir.readFile("AGESTATS.TXT"), emptyTallyReport);
  }
}

TEST_F(SignalAtThePrompt, AfterStopAndForegroundOneKeyStillEndsTheWait) {
  if (const std::string why = testing::whyNoTerminal(); !why.empty()) GTEST_SKIP() << why;
  const auto result = runShell(
      [](pid_t job, const termios& before) {
        ::kill(job, SIGTSTP);
        const int stopped = waitJob(job, WUNTRACED);
        std::string findings = describe(stopped) + " with " + settingsVerdict(before);
        // As a shell does, it puts back its own settings while the job is stopped; then "fg":
        // the job gets the terminal back and goes on.
        ::tcsetattr(STDIN_FILENO, TCSANOW, &before);
        ::tcsetpgrp(STDIN_FILENO, job);
        ::kill(-job, SIGCONT);
        if (!awaitTerminalMode(true)) {
          ::kill(job, SIGKILL);
          return findings + ", not raw again";
        }
        say("<fg>");
        const int ended = waitJob(job);
        return findings + ", then " + describe(ended) + " with " + settingsVerdict(before);
      },
      "<fg>", "k");
  EXPECT_TRUE(result.waitedForKey);
  EXPECT_EQ(result.output, noUserCounted + promptText +
                               "<fg>\r\n[stopped with settings as before, then exit 0 with "
                               "settings as before]");
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), emptyTallyReport);
}

// --- A non-blocking terminal at the key prompt ---------------------------------------------

TEST(NonBlockingTerminal, TheKeyPromptWaitsForOneFreshKey) {
  if (const std::string why = testing::whyNoTerminal(); !why.empty()) GTEST_SKIP() << why;
  ScratchDirectory dir;
  dir.writeFile("userfile.dat", "");
  const std::string directory = dir.path();
  // "x" and a line end are typed before the run: the prompt drops them and waits.
  const auto result = testing::runChildOnTerminal(
      [&] {
        // Standard input and output share the terminal's open file, and so the flag.
        ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        execKorvante(directory);
        return 0;
      },
      "x\n", promptText, "k");
  EXPECT_TRUE(result.waitedForKey);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "x\n" + noUserCounted + promptText + "\r\n");
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), emptyTallyReport);
  EXPECT_EQ(dir.readFile("userfile.dat"), "");
}

// --- A SIGFPE from outside ---------------------------------------------------------------

void noCoreFile() {
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
}

// Whether the run ended by SIGFPE. qemu-user says so when the program it runs dies of the
// signal, and then ends itself, at times by another signal when the signal came as it started.
bool endedBySigfpe(const testing::RunResult& run) {
  if (run.signal == SIGFPE) return true;
  return underEmulator() && run.signal != 0 &&
         run.standardError.find("qemu: uncaught target signal 8 ") != std::string::npos;
}

TEST(SigfpeFromOutside, ARunHeldInItsReportWriteEndsBySigfpeWithoutAReport) {
  ScratchDirectory dir;
  const testing::Date today = testing::todayAt(0);
  const auto bytes = tools::userFileBytes({testing::userAged(today, 30)});
  const std::string userFile(bytes.begin(), bytes.end());
  dir.writeFile("userfile.dat", userFile);
  ASSERT_EQ(::mkfifo(dir.pathOf("AGESTATS.TXT").c_str(), 0600), 0);
  // A full pipe holds the run in the report's write, inside the program's run.
  const int reader = ::open(dir.pathOf("AGESTATS.TXT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  fillPipe(reader);
  const OpenWatch watch(dir.pathOf("AGESTATS.TXT"));
  if (!watch.watching()) GTEST_SKIP() << "inotify is not available here";
  testing::RunOptions options = korvanteIn(dir.path());
  options.inChild = noCoreFile;
  bool opened = false;
  options.whileRunning = [&](int child) {
    opened = watch.awaitOpen();
    ::kill(child, SIGFPE);
  };
  const testing::RunResult run = testing::runBinary(options);
  ::close(reader);
  EXPECT_TRUE(opened) << "the run never opened the report";
  EXPECT_TRUE(endedBySigfpe(run)) << ending(run);
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_TRUE(dir.readFile("userfile.dat") == userFile);
}

TEST(SigfpeFromOutside, AtRandomTimesEveryRunEndsNormallyOrBySigfpe) {
  ScratchDirectory dir;
  // The largest user file that is counted: 32,767 records, one user each.
  const testing::Date today = testing::todayAt(0);
  const auto record = tools::userFileBytes({testing::userAged(today, 30)});
  std::string userFile;
  userFile.reserve(record.size() * 32'767);
  for (int i = 0; i < 32'767; ++i) userFile.append(record.begin(), record.end());
  dir.writeFile("userfile.dat", userFile);

  // The longest of three undisturbed runs: a loaded machine stretches them.
  std::chrono::steady_clock::duration runTime{};
  for (int reference = 0; reference < 3; ++reference) {
    const auto started = std::chrono::steady_clock::now();
    const testing::RunResult run = testing::runBinary(korvanteIn(dir.path()));
    runTime = std::max(runTime, std::chrono::steady_clock::now() - started);
    ASSERT_TRUE(exitedWithZero(run)) << ending(run);
    ASSERT_EQ(run.standardOutput, "");
  }
  const std::string fullReport = dir.readFile("AGESTATS.TXT");
  ASSERT_FALSE(fullReport.empty());

  // Delays over the whole run, its start and end included, and well past it, so that both
  // endings come up even when the runs under test take longer than the reference ones.
  const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(runTime) * 3;
  std::mt19937 random(20261225);
  std::uniform_int_distribution<std::chrono::microseconds::rep> delay(0, longest.count());
  int bySigfpe = 0;
  int normal = 0;
  for (int round = 0; round < 60; ++round) {
    const std::chrono::microseconds wait(delay(random));
    SCOPED_TRACE("SIGFPE after " + std::to_string(wait.count()) + " us");
    dir.writeFile("AGESTATS.TXT", "old report\r\n");
    testing::RunOptions options = korvanteIn(dir.path());
    options.inChild = noCoreFile;
    options.whileRunning = [&](int child) {
      std::this_thread::sleep_for(wait);
      ::kill(child, SIGFPE);
    };
    const testing::RunResult run = testing::runBinary(options);
    const std::string report = dir.readFile("AGESTATS.TXT");
    EXPECT_EQ(run.standardOutput, "");
    if (endedBySigfpe(run)) {
      ++bySigfpe;
      EXPECT_TRUE(report == "old report\r\n" || report == fullReport.substr(0, report.size()));
    } else {
      ++normal;
      EXPECT_TRUE(exitedWithZero(run)) << ending(run);
      EXPECT_TRUE(report == fullReport);
    }
    EXPECT_TRUE(dir.readFile("userfile.dat") == userFile);
    if (HasFailure()) break;
  }
  EXPECT_GT(bySigfpe, 0);
  EXPECT_GT(normal, 0);
}

// --- Short of memory -----------------------------------------------------------------

// Whether `output` is exactly one located report of `text`, at whatever location.
bool isLocatedReport(const std::string& output, const std::string& text) {
  unsigned segment = 0;
  unsigned offset = 0;
  const std::string pattern = "\r\n" + text + " in module KORVANTE at address %4X:%4X";
  if (std::sscanf(output.c_str(), pattern.c_str(), &segment, &offset) != 2) return false;
  const ErrorLocation location{static_cast<std::uint16_t>(segment),
                               static_cast<std::uint16_t>(offset)};
  return output ==
         "\r\n" + text + " in module KORVANTE at address " + formatLocation(location) + "\r\n";
}

class ShortOfMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (underAddressSanitizer) {
      GTEST_SKIP() << "an address-space limit does not work under AddressSanitizer";
    }
    if (underEmulator()) {
      GTEST_SKIP() << "an address-space limit holds the emulator, not the program it runs";
    }
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    const auto bytes =
        tools::userFileBytes({{"", static_cast<std::int16_t>(parts.tm_year + 1900 - 30), 1, 1, 1}});
    userFile.assign(bytes.begin(), bytes.end());
    dir.writeFile("userfile.dat", userFile);
  }

  testing::RunResult runWithLimit(std::uint64_t bytes, bool largeEnvironment) {
    dir.writeFile("AGESTATS.TXT", oldReport);
    testing::RunOptions options;
    options.directory = dir.path();
    options.environment = {{"TZ", "UTC0"}, {"NO87", std::nullopt}};
    if (largeEnvironment) {
      // Eight entries of 100,000 bytes, which the process's stack holds.
      for (char name = '1'; name <= '8'; ++name) {
        options.environment[std::string("KORVANTE_FILL") + name] = std::string(100'000, 'x');
      }
    }
    if (bytes != 0) options.wrapper = {"prlimit", "--as=" + std::to_string(bytes), "--"};
    testing::RunResult result = testing::runBinary(options);
    EXPECT_TRUE(dir.readFile("userfile.dat") == userFile) << "limit " << bytes;
    return result;
  }

  // Scans the limits below the smallest that lets the run end normally, down to where the
  // program can no longer be loaded: every run in between ends with a report of its own.
  // The smallest limit, to a step, under which the run ends normally; 0 when even 256 MiB is too
  // little. `fullReport` is what a run without a limit writes.
  std::uint64_t smallestNormalLimit(bool largeEnvironment, std::string& fullReport) {
    const testing::RunResult free = runWithLimit(0, largeEnvironment);
    EXPECT_EQ(free.standardOutput, "");
    fullReport = dir.readFile("AGESTATS.TXT");
    auto endsNormally = [&](std::uint64_t limit) {
      const testing::RunResult result = runWithLimit(limit, largeEnvironment);
      return result.exitCode == 0 && result.standardOutput.empty() &&
             dir.readFile("AGESTATS.TXT") == fullReport;
    };
    std::uint64_t low = 1 << 20;
    std::uint64_t high = 256 << 20;
    if (!endsNormally(high)) return 0;
    EXPECT_FALSE(endsNormally(low));
    while (high - low > step) {
      const std::uint64_t middle = (low + high) / 2 / step * step;
      (endsNormally(middle) ? high : low) = middle;
    }
    return high;
  }

  void scanLimits(bool largeEnvironment) {
    std::string fullReport;
    const std::uint64_t high = smallestNormalLimit(largeEnvironment, fullReport);
    if (high == 0) GTEST_SKIP() << "the run needs more than 256 MiB here";
    if (HasFailure()) return;
    int outOfMemory = 0;
    for (std::uint64_t limit = high - step; limit >= step; limit -= step) {
      const testing::RunResult result = runWithLimit(limit, largeEnvironment);
      const std::string context = "limit " + std::to_string(limit);
      if (result.exitCode == 127 && result.standardOutput.empty() &&
          !result.standardError.empty()) {
        // The loader gave up: the program never started, and touched nothing.
        EXPECT_EQ(dir.readFile("AGESTATS.TXT"), oldReport) << context;
        break;
      }
      EXPECT_EQ(result.signal, 0) << context;
      EXPECT_EQ(result.exitCode, 0) << context;
      EXPECT_EQ(result.standardError, "") << context;
      const std::string& output = result.standardOutput;
      const std::string report = dir.readFile("AGESTATS.TXT");
      if (isLocatedReport(output, "Out of memory") ||
          isLocatedReport(output, "Out of string space")) {
        ++outOfMemory;
        // What the run got to write stays, as after any error.
        EXPECT_TRUE(report == oldReport || report == fullReport.substr(0, report.size()))
            << context;
      } else {
        EXPECT_EQ(output, "") << context;
        EXPECT_EQ(report, fullReport) << context;
      }
      // One limit that goes wrong says it all; the ones below it would repeat it.
      if (HasFailure()) break;
    }
    EXPECT_GT(outOfMemory, 0) << "no limit ended a run with Out of memory";
  }

  static constexpr std::uint64_t step = 4096;
  const std::string oldReport = "old report\r\n";
  ScratchDirectory dir;
  std::string userFile;
};

TEST_F(ShortOfMemory, EveryLimitEndsNormallyOrWithOutOfMemory) {
  scanLimits(false);
}

TEST_F(ShortOfMemory, ALargeEnvironmentEndsNormallyOrWithOutOfMemory) {
  scanLimits(true);
}

// The run copies nothing of the environment but NO87's value: a large environment needs no
// more memory than the stack that holds it.
TEST_F(ShortOfMemory, ALargeEnvironmentIsNeverCopied) {
  std::string fullReport;
  const std::uint64_t small = smallestNormalLimit(false, fullReport);
  const std::uint64_t large = smallestNormalLimit(true, fullReport);
  if (small == 0 || large == 0) GTEST_SKIP() << "the run needs more than 256 MiB here";
  constexpr std::uint64_t environmentBytes = 8 * 100'000;
  // The stack takes the environment once; a copy would take as much again.
  EXPECT_LT(large - small, environmentBytes + environmentBytes / 4)
      << "smallest limits " << small << " and " << large;
  std::cout << "smallest limits for a normal end: " << small << " and, with 800 KB of environment, "
            << large << "\n";
}

}  // namespace
}  // namespace korvante
