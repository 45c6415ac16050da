// End-to-end runs of the built korvante against what a POSIX host does differently from DOS:
// links, names in any case, the read-only attribute, write-protected disks, devices, two runs
// at once and interrupted calls. After every test the files that the run had to leave alone
// are compared byte for byte with what they held before.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/call_sites.h"
#include "support/expected_report.h"
#include "support/posix/ordinary_user.h"
#include "support/posix/tmpfs_mount.h"
#include "support/raised_error.h"
#include "support/run_binary.h"
#include "support/scratch_directory.h"
#include "tools/user_file_list.h"

namespace korvante {
namespace {

using testing::locatedReport;
using testing::RunOptions;
using testing::RunResult;
using testing::ScratchDirectory;

using Environment = std::map<std::string, std::optional<std::string>>;

// The call interposer to preload, empty where there is none. The dynamic loader splits
// LD_PRELOAD at spaces and colons, which a checkout's path may hold: the interposer is then
// preloaded through a symbolic link in a temporary directory whose path holds neither. A link
// rather than a copy, as a temporary directory may be mounted noexec, where no library maps.
struct Interposer {
  std::unique_ptr<ScratchDirectory> links;
  std::string path;
  std::string whyNot;
};

const Interposer& interposerFound() {
  static const Interposer found = [] {
    Interposer made;
    const std::string built = KORVANTE_INTERPOSER;
    if (built.empty()) {
      made.whyNot = "the call interposer is built only for native programs without a sanitizer";
      return made;
    }
    if (built.find_first_of(" :") == std::string::npos) {
      made.path = built;
      return made;
    }
    for (const std::string& parent : testing::temporaryDirectories()) {
      if (parent.find_first_of(" :") != std::string::npos) continue;
      made.links = std::make_unique<ScratchDirectory>(parent);
      made.path = made.links->pathOf("call_interposer.so");
      std::filesystem::create_symlink(built, made.path);
      return made;
    }
    made.whyNot = "the path of the call interposer, " + built +
                  ", holds a space or a colon, which LD_PRELOAD cannot take, and so does every "
                  "temporary directory's";
    return made;
  }();
  return found;
}

const std::string& interposer() {
  return interposerFound().path;
}
const std::string& noInterposer() {
  return interposerFound().whyNot;
}

std::string readWhole(const std::string& path) {
  std::ifstream input(path, std::ios::binary);
  std::stringstream text;
  text << input.rdbuf();
  return text.str();
}

// The entries of a directory in byte order, a symbolic link shown with its target.
std::vector<std::string> listing(const std::string& directory) {
  std::vector<std::string> names;
  DIR* entries = ::opendir(directory.c_str());
  if (entries == nullptr) return {"cannot list " + directory};
  while (const dirent* entry = ::readdir(entries)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string target(4096, '\0');
    const ssize_t length =
        ::readlink((directory + "/" + name).c_str(), target.data(), target.size());
    names.push_back(length >= 0 ? name + " -> " + target.substr(0, static_cast<std::size_t>(length))
                                : name);
  }
  ::closedir(entries);
  std::sort(names.begin(), names.end());
  return names;
}

// The three users of every run that must end normally: one report for all of them.
std::string threeUsers() {
  const testing::Date today = testing::todayAt(0);
  const auto bytes = tools::userFileBytes(
      {testing::userAged(today, 30), testing::userAged(today, 30), testing::userAged(today, 30)});
  return {bytes.begin(), bytes.end()};
}

std::string threeUsersReport() {
  return testing::report({"   0", "   0", "   0", "   0", "   3", "   0", "   0", "   0"},
                         {0, 0, 0, 0, 40, 0, 0, 0}, "30.0");
}

// An ordinary user, for whom permission bits count: user and group 65534 without supplementary
// groups when the tests run as root, the tests' own user otherwise. Root's runs start a copy of
// the program in a scratch directory, which user 65534 can reach wherever the build tree is (a
// checkout inside a directory only its owner may enter, as mktemp -d makes one).
class OrdinaryUser {
 public:
  OrdinaryUser() {
    if (!asRoot()) return;
    options_.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    options_.binary = testing::programForUser65534();
  }

  static bool asRoot() { return ::geteuid() == 0; }
  uid_t uid() const { return asRoot() ? 65534 : ::geteuid(); }
  gid_t gid() const { return asRoot() ? 65534 : ::getegid(); }
  std::string name() const { return asRoot() ? "user 65534" : "the tests' own user"; }

  // How a run starts as this user; the caller sets the directory and the environment.
  const RunOptions& options() const { return options_; }

  // Why the program cannot run as this user here (empty when it can), from a run of it in a
  // directory of its own: an empty user file that ends normally with the empty tally's error.
  std::string whyNot() const {
    if (!asRoot()) return "";
    if (std::string why = testing::whyUser65534CannotStartTheProgram(); !why.empty()) return why;
    ScratchDirectory probeDirectory;
    RunOptions probe = options_;
    probe.directory = probeDirectory.path();
    const RunResult result = testing::runBinary(probe);
    if (result.exitCode == 0) return "";
    return name() + " cannot start " + options_.binary + " with setpriv (exit code " +
           std::to_string(result.exitCode) + "): " + result.standardError;
  }

 private:
  RunOptions options_;
};

class FileGuarantees : public ::testing::Test {
 protected:
  RunResult run(const std::string& directory, Environment environment = {},
                const OrdinaryUser* user = nullptr) const {
    RunOptions options = user != nullptr ? user->options() : RunOptions{};
    options.directory = directory;
    options.environment = std::move(environment);
    options.environment.emplace("TZ", "UTC0");
    options.environment.emplace("NO87", std::nullopt);
    return testing::runBinary(options);
  }
  RunResult run(Environment environment = {}) const { return run(dir.path(), environment); }

  // Writes a file that no run may change; the test's end checks it.
  void writeKept(const std::string& name, const std::string& bytes) {
    dir.writeFile(name, bytes);
    kept[name] = bytes;
  }

  void TearDown() override {
    for (const auto& [name, bytes] : kept) {
      EXPECT_EQ(readWhole(dir.pathOf(name)), bytes) << name << " was changed";
    }
  }

  ScratchDirectory dir;
  std::map<std::string, std::string> kept;
};

TEST_F(FileGuarantees, ReportLinkedToTheUserFileIsRefusedAndNothingIsCut) {
  writeKept("userfile.dat", threeUsers());
  ASSERT_EQ(::mkdir(dir.pathOf("sub").c_str(), 0755), 0);
  ASSERT_EQ(::link(dir.pathOf("userfile.dat").c_str(), dir.pathOf("sub/hard").c_str()), 0);
  struct Case {
    const char* kind;
    int (*makeLink)(const char* target, const char* linkName);
    std::string target;
  };
  const Case cases[] = {
      {"relative symbolic link", ::symlink, "userfile.dat"},
      {"absolute symbolic link", ::symlink, dir.pathOf("userfile.dat")},
      {"hard link", ::link, dir.pathOf("userfile.dat")},
      {"symbolic link to another hard link", ::symlink, "sub/hard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ::unlink(dir.pathOf("AGESTATS.TXT").c_str());
    ASSERT_EQ(c.makeLink(c.target.c_str(), dir.pathOf("AGESTATS.TXT").c_str()), 0);
    const auto before = listing(dir.path());
    const RunResult result = run();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput,
              locatedReport("Path/File access error", sites::openReportFile));
    EXPECT_EQ(listing(dir.path()), before);
    EXPECT_EQ(readWhole(dir.pathOf("userfile.dat")), kept["userfile.dat"]);
  }
}

// A user file that its user may write but not read is opened write-only by the retries of
// the random-access open; it is still the file the run reads, and takes no report.
TEST_F(FileGuarantees, WriteOnlyUserFileTakesNoReportThroughALink) {
  const OrdinaryUser user;
  if (const std::string why = user.whyNot(); !why.empty()) GTEST_SKIP() << why;
  writeKept("userfile.dat", "");
  if (user.uid() != ::geteuid()) {
    ASSERT_EQ(::chown(dir.pathOf("userfile.dat").c_str(), user.uid(), user.gid()), 0);
  }
  ASSERT_EQ(::chmod(dir.pathOf("userfile.dat").c_str(), 0200), 0);
  ASSERT_EQ(::link(dir.pathOf("userfile.dat").c_str(), dir.pathOf("AGESTATS.TXT").c_str()), 0);
  const RunResult result = run(dir.path(), {}, &user);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, locatedReport("Path/File access error", sites::openReportFile));
}

TEST_F(FileGuarantees, LinksThatLeadElsewhereKeepWorking) {
  writeKept("userfile.dat", threeUsers());
  ASSERT_EQ(::mkdir(dir.pathOf("reports").c_str(), 0755), 0);
  dir.writeFile("reports/old.txt", std::string(1000, 'o'));
  ASSERT_EQ(::symlink("reports/old.txt", dir.pathOf("AGESTATS.TXT").c_str()), 0);
  const RunResult result = run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(dir.readFile("reports/old.txt"), threeUsersReport());
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"AGESTATS.TXT -> reports/old.txt",
                                                           "reports", "userfile.dat"}));
}

TEST_F(FileGuarantees, NothingIsCreatedThroughADanglingLink) {
  struct Case {
    const char* name;
    const char* target;
    bool absolute;  // the target's path from the root rather than from the link
    bool withUsers;
    CallSite site;
  };
  const Case cases[] = {
      {"userfile.dat", "made.dat", false, false, sites::openUserFile},
      {"userfile.dat", "elsewhere/made.dat", true, false, sites::openUserFile},
      {"USERFILE.DAT", "made.dat", false, false, sites::openUserFile},
      {"AGESTATS.TXT", "made.txt", false, true, sites::openReportFile},
      {"AGESTATS.TXT", "elsewhere/made.txt", true, true, sites::openReportFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " -> " + c.target);
    ScratchDirectory scratch;
    ASSERT_EQ(::mkdir(scratch.pathOf("elsewhere").c_str(), 0755), 0);
    const std::string target = c.absolute ? scratch.pathOf(c.target) : c.target;
    ASSERT_EQ(::symlink(target.c_str(), scratch.pathOf(c.name).c_str()), 0);
    if (c.withUsers) scratch.writeFile("userfile.dat", threeUsers());
    const auto before = listing(scratch.path());
    const RunResult result = run(scratch.path());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, locatedReport("Path/File access error", c.site));
    EXPECT_EQ(listing(scratch.path()), before);
    EXPECT_EQ(listing(scratch.pathOf("elsewhere")), std::vector<std::string>{});
    if (c.withUsers) {
      EXPECT_EQ(scratch.readFile("userfile.dat"), threeUsers());
    }
  }
}

TEST_F(FileGuarantees, ReportLockedByAnotherProgramIsLeftAlone) {
  writeKept("userfile.dat", threeUsers());
  dir.writeFile("AGESTATS.TXT", "another program's report");
  // This test's process stands for the other program: it holds the lock that a run takes.
  const int holder = ::open(dir.pathOf("AGESTATS.TXT").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const RunResult locked = run();
  EXPECT_EQ(locked.exitCode, 0);
  EXPECT_EQ(locked.standardOutput, locatedReport("Permission denied", sites::openReportFile));
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), "another program's report");
  ::close(holder);
  const RunResult free = run();
  EXPECT_EQ(free.standardOutput, "");
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), threeUsersReport());
}

// Starts korvante in `directory` with the interposer, standard output into `outputFile`;
// returns its process id.
pid_t startRun(const std::string& directory, const std::string& outputFile,
               const Environment& environment) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int input = ::open("/dev/null", O_RDONLY);
  const int output = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (input < 0 || output < 0 || ::dup2(input, STDIN_FILENO) < 0 ||
      ::dup2(output, STDOUT_FILENO) < 0) {
    ::_exit(90);
  }
  for (const auto& [name, value] : environment) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  testing::execProgramIn(directory);
}

TEST_F(FileGuarantees, SecondRunWhileTheFirstHoldsTheReportBetweenCutAndWrite) {
  if (interposer().empty()) GTEST_SKIP() << noInterposer();
  writeKept("userfile.dat", threeUsers());
  dir.writeFile("AGESTATS.TXT", std::string(700, 'o'));
  ScratchDirectory outputs;
  // The first run stops itself right after it has cut the report, before it writes it.
  const pid_t first = startRun(dir.path(), outputs.pathOf("first"),
                               {{"LD_PRELOAD", interposer()},
                                {"KORVANTE_STOP_AFTER_CUT", "1"},
                                {"TZ", "UTC0"},
                                {"NO87", std::nullopt}});
  ASSERT_GT(first, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, WUNTRACED), first);
  ASSERT_TRUE(WIFSTOPPED(status)) << "the first run ended without stopping: " << status;
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), "");
  const RunResult second = run();
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.standardOutput, locatedReport("Permission denied", sites::openReportFile));
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), "");
  ASSERT_EQ(::kill(first, SIGCONT), 0);
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(outputs.readFile("first"), "");
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), threeUsersReport());
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream input(text);
  for (std::string line; std::getline(input, line);) result.push_back(line);
  return result;
}

// Runs that take each path of the file layer: a report replaced in place, a user file created
// and an error report, names found in another spelling.
struct Scenario {
  const char* name;
  std::map<std::string, std::string> files;
  std::string standardOutput;
  std::string reportName;
  std::string report;
};

std::vector<Scenario> scenarios() {
  return {
      {"old report replaced",
       {{"userfile.dat", threeUsers()}, {"AGESTATS.TXT", std::string(600, 'o')}},
       "",
       "AGESTATS.TXT",
       threeUsersReport()},
      {"user file created",
       {},
       locatedReport("Overflow", sites::barQuotient),
       "AGESTATS.TXT",
       testing::emptyTallyReport},
      {"names in another spelling",
       {{"USERFILE.DAT", threeUsers()}, {"agestats.txt", "old"}},
       "",
       "agestats.txt",
       threeUsersReport()},
  };
}

TEST_F(FileGuarantees, EveryInterruptedFileCallIsRepeated) {
  if (interposer().empty()) GTEST_SKIP() << noInterposer();
  for (const Scenario& scenario : scenarios()) {
    SCOPED_TRACE(scenario.name);
    const auto runWith = [&](Environment environment, std::string& report,
                             std::vector<std::string>& names) {
      ScratchDirectory scratch;
      for (const auto& [name, bytes] : scenario.files) scratch.writeFile(name, bytes);
      environment.emplace("LD_PRELOAD", interposer());
      environment.emplace("KORVANTE_CALL_LOG", "1");
      const RunResult result = run(scratch.path(), environment);
      report = readWhole(scratch.pathOf(scenario.reportName));
      names = listing(scratch.path());
      for (const auto& [name, bytes] : scenario.files) {
        if (name != scenario.reportName) {
          EXPECT_EQ(scratch.readFile(name), bytes) << name;
        }
      }
      return result;
    };
    std::string cleanReport;
    std::vector<std::string> cleanNames;
    const RunResult clean = runWith({}, cleanReport, cleanNames);
    ASSERT_EQ(clean.exitCode, 0);
    EXPECT_EQ(clean.standardOutput, scenario.standardOutput);
    EXPECT_EQ(cleanReport, scenario.report);
    const std::vector<std::string> calls = lines(clean.standardError);
    ASSERT_GT(calls.size(), 5u);
    for (std::size_t n = 1; n <= calls.size(); ++n) {
      SCOPED_TRACE("call " + std::to_string(n) + ": " + calls[n - 1]);
      std::string report;
      std::vector<std::string> names;
      const RunResult interrupted =
          runWith({{"KORVANTE_INTERRUPT_CALL", std::to_string(n)}}, report, names);
      EXPECT_EQ(interrupted.exitCode, 0);
      EXPECT_EQ(interrupted.standardOutput, clean.standardOutput);
      EXPECT_EQ(report, cleanReport);
      EXPECT_EQ(names, cleanNames);
      // The interrupted call is made once more; a close is not, as Linux has released the
      // descriptor by then.
      std::vector<std::string> expected = calls;
      if (!calls[n - 1].starts_with("close")) {
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(n), calls[n - 1]);
      }
      EXPECT_EQ(lines(interrupted.standardError), expected);
    }
  }
}

TEST_F(FileGuarantees, OneReadOfTheWholeRecordPerRecord) {
  if (interposer().empty()) GTEST_SKIP() << noInterposer();
  struct Case {
    std::size_t tail;  // the bytes after two whole records
    std::size_t records;
  };
  for (const Case c :
       {Case{0, 2}, Case{1, 2}, Case{184, 2}, Case{185, 2}, Case{186, 3}, Case{369, 3}}) {
    SCOPED_TRACE(c.tail);
    dir.writeSparseFile("userfile.dat", 740 + c.tail);
    const RunResult result = run({{"LD_PRELOAD", interposer()}, {"KORVANTE_CALL_LOG", "1"}});
    std::vector<std::string> reads;
    for (const std::string& call : lines(result.standardError)) {
      if (call.starts_with("pread")) reads.push_back(call.substr(call.find(' ')));
    }
    EXPECT_EQ(reads, std::vector<std::string>(c.records, " 370"));
    EXPECT_EQ(dir.readFile("userfile.dat"), std::string(740 + c.tail, '\0'));
  }
}

// A user file its user may read but not write is opened for reading only: not even a refused
// open asks for write access, which an audit rule would log on every run.
TEST_F(FileGuarantees, AUserFileItsUserMayNotWriteIsNeverOpenedForWriting) {
  if (interposer().empty()) GTEST_SKIP() << noInterposer();
  if (!OrdinaryUser::asRoot()) {
    GTEST_SKIP() << "a user file that its user may read but not write is another user's: root "
                    "makes it";
  }
  const OrdinaryUser user;
  if (const std::string why = user.whyNot(); !why.empty()) GTEST_SKIP() << why;
  // Under root's umask 027 the build tree is out of that user's reach: the library is copied.
  const std::string& preloaded = testing::libraryForUser65534(interposer());
  if (preloaded.empty()) GTEST_SKIP() << testing::whyUser65534CannotStartTheProgram();
  writeKept("userfile.dat", threeUsers());
  ASSERT_EQ(::chmod(dir.pathOf("userfile.dat").c_str(), 0644), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const RunResult result =
      run(dir.path(), {{"LD_PRELOAD", preloaded}, {"KORVANTE_CALL_LOG", "opens"}}, &user);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), threeUsersReport());
  // A file is looked at by a descriptor without access first, then opened through
  // /proc/self/fd: such an open is of the file the last open by name reached.
  std::vector<std::string> opens;
  bool userFileReached = false;
  for (const std::string& call : lines(result.standardError)) {
    if (!call.starts_with("open")) continue;
    const bool byDescriptor = call.find(" /proc/self/fd/") != std::string::npos;
    if (!byDescriptor) userFileReached = call.find(" userfile.dat ") != std::string::npos;
    if (userFileReached) opens.push_back(call);
  }
  ASSERT_FALSE(opens.empty()) << result.standardError;
  EXPECT_NE(std::find_if(opens.begin(), opens.end(),
                         [](const std::string& open) { return open.ends_with(" read-only"); }),
            opens.end())
      << result.standardError;
  for (const std::string& open : opens) {
    EXPECT_TRUE(open.ends_with(" read-only") || open.ends_with(" no access")) << open;
  }
}

TEST_F(FileGuarantees, NamesInAnyCaseFindTheFilesCopiedFromDos) {
  const std::string users = threeUsers();
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;  // the report's old content is "old"
    std::string reportName;                    // where the report must be found afterwards
  };
  const Case cases[] = {
      {"exact spelling", {{"userfile.dat", users}, {"AGESTATS.TXT", "old"}}, "AGESTATS.TXT"},
      {"upper case", {{"USERFILE.DAT", users}, {"agestats.txt", "old"}}, "agestats.txt"},
      {"mixed case", {{"UserFile.Dat", users}, {"AgeStats.Txt", "old"}}, "AgeStats.Txt"},
      // The exact spelling wins over another; among others the first in byte order.
      {"exact among others", {{"userfile.dat", users}, {"USERFILE.DAT", ""}}, "AGESTATS.TXT"},
      {"first in byte order", {{"USERFILE.DAT", users}, {"UserFile.dat", ""}}, "AGESTATS.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    std::vector<std::string> expectedNames;
    for (const auto& [name, bytes] : c.files) {
      scratch.writeFile(name, bytes);
      expectedNames.push_back(name);
    }
    if (!c.files.contains(c.reportName)) expectedNames.push_back(c.reportName);
    std::sort(expectedNames.begin(), expectedNames.end());
    const RunResult result = run(scratch.path());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(listing(scratch.path()), expectedNames);
    EXPECT_EQ(scratch.readFile(c.reportName), threeUsersReport());
    for (const auto& [name, bytes] : c.files) {
      if (name != c.reportName) {
        EXPECT_EQ(scratch.readFile(name), bytes) << name;
      }
    }
  }
}

TEST_F(FileGuarantees, ReadOnlyReportIsKeptForRootAndForAnOrdinaryUser) {
  writeKept("userfile.dat", threeUsers());
  writeKept("AGESTATS.TXT", "read-only report");
  // The ordinary user reads the user file whatever the umask of the tests.
  ASSERT_EQ(::chmod(dir.pathOf("userfile.dat").c_str(), 0644), 0);
  ASSERT_EQ(::chmod(dir.pathOf("AGESTATS.TXT").c_str(), 0444), 0);
  // Run as root, the tests' user is the first of the two; otherwise it is the ordinary user.
  const OrdinaryUser ordinary;
  std::vector<const OrdinaryUser*> users = {nullptr};
  if (OrdinaryUser::asRoot()) users.push_back(&ordinary);
  for (const OrdinaryUser* user : users) {
    SCOPED_TRACE(user == nullptr ? "as the tests' own user" : "as " + user->name());
    if (user != nullptr) {
      if (const std::string why = user->whyNot(); !why.empty()) GTEST_SKIP() << why;
    }
    const RunResult result = run(dir.path(), {}, user);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput,
              locatedReport("Path/File access error", sites::openReportFile));
  }
}

TEST_F(FileGuarantees, WriteProtectedDiskFailsAtTheFirstWriteOut) {
  const std::string example = readWhole(KORVANTE_SOURCE_DIR "/examples/userfile.dat");
  ASSERT_FALSE(example.empty());
  struct Case {
    const char* what;
    std::string users;
    std::optional<std::string> oldReport;
    std::string standardOutput;
  };
  const Case cases[] = {
      {"example user file", example, "old report\r\n",
       locatedReport("Permission denied", sites::closeReportFile)},
      // The empty tally's error comes first; the closing of its error end then fails, and is
      // reported at the first error's place.
      {"empty user file", "", "old report\r\n",
       locatedReport("Overflow", sites::barQuotient) +
           locatedReport("Permission denied", sites::barQuotient)},
      {"no old report", example, std::nullopt,
       locatedReport("Permission denied", sites::openReportFile)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    ASSERT_EQ(::mkdir(scratch.pathOf("mnt").c_str(), 0755), 0);
    testing::TmpfsMount mount(scratch.pathOf("mnt"), "size=1m");
    if (!mount.mounted()) GTEST_SKIP() << mount.whyNot();
    scratch.writeFile("mnt/userfile.dat", c.users);
    if (c.oldReport) scratch.writeFile("mnt/AGESTATS.TXT", *c.oldReport);
    const auto before = listing(mount.path());
    if (!mount.remountReadOnly()) GTEST_SKIP() << mount.whyNot();
    const RunResult result = run(mount.path());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, c.standardOutput);
    EXPECT_EQ(listing(mount.path()), before);
    EXPECT_EQ(scratch.readFile("mnt/userfile.dat"), c.users);
    if (c.oldReport) {
      EXPECT_EQ(scratch.readFile("mnt/AGESTATS.TXT"), *c.oldReport);
    }
  }
}

TEST_F(FileGuarantees, DevicesAndFifosTakeTheReportWithoutACut) {
  writeKept("userfile.dat", threeUsers());
  struct Case {
    const char* device;
    std::string standardOutput;
  };
  const Case cases[] = {
      {"/dev/null", ""},
      {"/dev/full", locatedReport("Disk full", sites::closeReportFile)},
      {"/dev/stdout", threeUsersReport()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    ::unlink(dir.pathOf("AGESTATS.TXT").c_str());
    ASSERT_EQ(::symlink(c.device, dir.pathOf("AGESTATS.TXT").c_str()), 0);
    const RunResult result = run();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, c.standardOutput);
  }
  ::unlink(dir.pathOf("AGESTATS.TXT").c_str());
  ASSERT_EQ(::mkfifo(dir.pathOf("AGESTATS.TXT").c_str(), 0644), 0);
  // Without a reader the open does not wait: the device is not there.
  const RunResult unread = run();
  EXPECT_EQ(unread.exitCode, 0);
  EXPECT_EQ(unread.standardOutput, locatedReport("Device unavailable", sites::openReportFile));
  // The reader is there before the run, so the run's open finds it; the report fits in the
  // FIFO's buffer, so the run ends before the test reads.
  const int reader = ::open(dir.pathOf("AGESTATS.TXT").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const RunResult result = run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  std::string received(1024, '\0');
  const ssize_t count = ::read(reader, received.data(), received.size());
  ::close(reader);
  ASSERT_GE(count, 0);
  EXPECT_EQ(received.substr(0, static_cast<std::size_t>(count)), threeUsersReport());
}

}  // namespace
}  // namespace korvante
