// End-to-end runs of the built korvante and korvante-users in a world-writable sticky directory
// (as /tmp), where another user has planted the run's names: a symbolic link, a regular file
// or a FIFO that neither the runner nor the directory's owner owns, and a regular file with a
// second name whoever owns it, is never followed, written or read, whatever the kernel's
// protected_* settings are, and the run changes nothing. Other entries that the runner or the
// directory's owner owns are used as anywhere else. The plants are made
// by root and given to another user, so these runs need root; the runner is root itself or
// user 65534.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/call_sites.h"
#include "support/case_name.h"
#include "support/directory_snapshot.h"
#include "support/expected_report.h"
#include "support/posix/ordinary_user.h"
#include "support/raised_error.h"
#include "support/run_binary.h"
#include "support/scratch_directory.h"

namespace korvante {
namespace {

using testing::locatedReport;
using testing::reportOfUsersAged30;
using testing::RunOptions;
using testing::RunResult;
using testing::ScratchDirectory;
using testing::usersAged30;

// The user who plants entries: neither root, nor user 65534, nor the directory's owner.
constexpr uid_t planter = 4242;
constexpr uid_t user65534 = 65534;

const std::vector<std::string> asUser65534 = {"setpriv", "--reuid=65534", "--regid=65534",
                                              "--clear-groups", "--"};

// A hard link is a second name of the file it aims at, whose owner it keeps: the runner's own.
enum class Plant { Link, File, Fifo, HardLink };

// A shared directory, mode 1777 and owned by root, in a scratch directory that everyone may
// enter, beside a private one that holds the files a plant aims at.
class SharedDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "planting another user's entries needs root; this run is user "
                   << ::geteuid();
    }
    shared_ = scratch_.pathOf("shared");
    ASSERT_EQ(::mkdir(shared_.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared_.c_str(), 01777), 0);
    privateDirectory_ = scratch_.pathOf("private");
    // Others may pass through but not list it: its files are user 65534's or root's alone.
    ASSERT_EQ(::mkdir(privateDirectory_.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(privateDirectory_.c_str(), 0711), 0);
  }

  std::string shared(const std::string& name) const { return shared_ + "/" + name; }
  std::string secret(const std::string& name) const { return privateDirectory_ + "/" + name; }

  void writeFile(const std::string& path, const std::string& bytes, mode_t mode) const {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }

  // Plants `name` in the shared directory, owned by `owner`: a link to `aim`, a file holding
  // `bytes` that everyone may read and write, or a FIFO that everyone may open; or a hard link
  // to `aim`, which stays its owner's.
  void plant(Plant kind, const std::string& name, uid_t owner, const std::string& aim = "",
             const std::string& bytes = "") const {
    const std::string path = shared(name);
    switch (kind) {
      case Plant::HardLink:
        ASSERT_EQ(::link(aim.c_str(), path.c_str()), 0);
        return;
      case Plant::Link:
        ASSERT_EQ(::symlink(aim.c_str(), path.c_str()), 0);
        break;
      case Plant::File:
        writeFile(path, bytes, 0666);
        break;
      case Plant::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        break;
    }
    ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0);
  }

  RunResult korvante(const std::vector<std::string>& wrapper = {}) const {
    return korvanteIn(shared_, wrapper);
  }

  RunResult korvanteIn(const std::string& directory,
                       const std::vector<std::string>& wrapper = {}) const {
    RunOptions options;
    if (!wrapper.empty()) options.binary = testing::programForUser65534();
    options.wrapper = wrapper;
    options.directory = directory;
    options.environment = {{"TZ", "UTC0"}, {"NO87", std::nullopt}};
    return testing::runBinary(options);
  }

  RunResult tool(std::vector<std::string> arguments) const {
    RunOptions options;
    options.binary = KORVANTE_USERS_BINARY;
    options.directory = shared_;
    options.arguments = std::move(arguments);
    options.environment = {{"TZ", "UTC0"}};
    return testing::runBinary(options);
  }

  void skipWithoutUser65534() const {
    if (const std::string why = testing::whyUser65534CannotStartTheProgram(); !why.empty()) {
      GTEST_SKIP() << why;
    }
  }

  ScratchDirectory scratch_;
  std::string shared_;
  std::string privateDirectory_;
};

struct PlantCase {
  const char* name;
  Plant kind;
  const char* entry;  // the planted name in the shared directory
};

const PlantCase reportPlants[] = {
    {"a link as the report", Plant::Link, "AGESTATS.TXT"},
    {"a link as the report in lower case", Plant::Link, "agestats.txt"},
    {"a file everyone may write as the report", Plant::File, "AGESTATS.TXT"},
    {"a FIFO as the report", Plant::Fifo, "AGESTATS.TXT"},
    {"a hard link to the runner's own file as the report", Plant::HardLink, "AGESTATS.TXT"},
};

const PlantCase userFilePlants[] = {
    {"a link as the user file", Plant::Link, "userfile.dat"},
    {"a file as the user file", Plant::File, "userfile.dat"},
    {"a FIFO as the user file", Plant::Fifo, "userfile.dat"},
    {"a hard link to the runner's own file as the user file", Plant::HardLink, "userfile.dat"},
};

TEST_F(SharedDirectory, KorvanteNeitherFollowsNorWritesAPlantedReport) {
  for (const bool asRoot : {true, false}) {
    if (!asRoot) skipWithoutUser65534();
    for (const PlantCase& c : reportPlants) {
      SCOPED_TRACE(std::string(c.name) + (asRoot ? ", run by root" : ", run by user 65534"));
      const std::string victim = secret(std::string("victim-") + c.name);
      writeFile(victim, "root's own data\n", 0600);
      if (!asRoot) {
        ASSERT_EQ(::chown(victim.c_str(), user65534, user65534), 0);
      }
      writeFile(shared("userfile.dat"), usersAged30(2), 0644);
      plant(c.kind, c.entry, planter, victim, "the planter's file\n");
      const std::string before = testing::directorySnapshot(shared_);
      const RunResult result = korvante(asRoot ? std::vector<std::string>{} : asUser65534);
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.standardOutput,
                locatedReport("Path/File access error", sites::openReportFile));
      EXPECT_EQ(testing::directorySnapshot(shared_), before);
      EXPECT_EQ(scratch_.readFile("private/victim-" + std::string(c.name)), "root's own data\n");
      ASSERT_EQ(::unlink(shared(c.entry).c_str()), 0);
    }
  }
}

TEST_F(SharedDirectory, KorvanteNeitherFollowsNorReadsAPlantedUserFile) {
  for (const bool asRoot : {true, false}) {
    if (!asRoot) skipWithoutUser65534();
    for (const PlantCase& c : userFilePlants) {
      SCOPED_TRACE(std::string(c.name) + (asRoot ? ", run by root" : ", run by user 65534"));
      const std::string secretUsers = secret("users");
      writeFile(secretUsers, usersAged30(5), 0600);
      if (!asRoot) {
        ASSERT_EQ(::chown(secretUsers.c_str(), user65534, user65534), 0);
      }
      plant(c.kind, c.entry, planter, secretUsers, usersAged30(1));
      const std::string before = testing::directorySnapshot(shared_);
      const RunResult result = korvante(asRoot ? std::vector<std::string>{} : asUser65534);
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.standardOutput,
                locatedReport("Path/File access error", sites::openUserFile));
      EXPECT_EQ(testing::directorySnapshot(shared_), before);
      ASSERT_EQ(::unlink(shared(c.entry).c_str()), 0);
    }
  }
}

// A link of the runner's own, in the shared directory or anywhere else, that leads to a plant
// reaches it through the kernel's walk: the plant is looked at all the same, a link planted
// for a directory on the way included, as the kernel's protected_symlinks looks at every link
// a walk meets.
TEST_F(SharedDirectory, KorvanteFollowsNoPlantReachedThroughTheRunnersOwnLink) {
  struct ChainCase {
    const char* name;
    bool reportInSharedDirectory;  // else in a directory of the runner's own
    bool relative;                 // the runner's link names the plant relative to itself
    bool plantedDirectory;         // the plant leads to the victim's directory, not to it
  };
  const ChainCase cases[] = {
      {"the runner's link in the shared directory, relative", true, true, false},
      {"the runner's link in the shared directory, absolute", true, false, false},
      {"the runner's link in its own directory", false, false, false},
      {"through a planted directory, from the shared directory", true, true, true},
      {"through a planted directory, from the runner's own", false, false, true},
  };
  for (const bool asRoot : {true, false}) {
    if (!asRoot) skipWithoutUser65534();
    const uid_t runner = asRoot ? 0 : user65534;
    for (const ChainCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (asRoot ? ", run by root" : ", run by user 65534"));
      const std::string victim = secret("victim");
      writeFile(victim, "root's own data\n", 0600);
      ASSERT_EQ(::chown(victim.c_str(), runner, runner), 0);
      plant(Plant::Link, "planted", planter, c.plantedDirectory ? privateDirectory_ : victim);
      const std::string own = scratch_.pathOf("own");
      ASSERT_EQ(::mkdir(own.c_str(), 0755), 0);
      ASSERT_EQ(::chown(own.c_str(), runner, runner), 0);
      const std::string directory = c.reportInSharedDirectory ? shared_ : own;
      writeFile(directory + "/userfile.dat", usersAged30(2), 0644);
      ASSERT_EQ(::chown((directory + "/userfile.dat").c_str(), runner, runner), 0);
      const std::string report = directory + "/AGESTATS.TXT";
      const std::string aim = (c.relative ? std::string("planted") : shared("planted")) +
                              (c.plantedDirectory ? "/victim" : "");
      ASSERT_EQ(::symlink(aim.c_str(), report.c_str()), 0);
      ASSERT_EQ(::lchown(report.c_str(), runner, runner), 0);
      const std::string before = testing::directorySnapshot(directory);
      const RunResult result =
          korvanteIn(directory, asRoot ? std::vector<std::string>{} : asUser65534);
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.standardOutput,
                locatedReport("Path/File access error", sites::openReportFile));
      EXPECT_EQ(testing::directorySnapshot(directory), before);
      EXPECT_EQ(scratch_.readFile("private/victim"), "root's own data\n");
      for (const std::string& path : {report, directory + "/userfile.dat", shared("planted")}) {
        ASSERT_EQ(::unlink(path.c_str()), 0);
      }
      ASSERT_EQ(::rmdir(own.c_str()), 0);
    }
  }
}

// What the runner or the directory's owner owns is no plant: used as anywhere else.
TEST_F(SharedDirectory, KorvanteFollowsTheLinksOfTheRunnerAndOfTheDirectorysOwner) {
  for (const bool asRoot : {true, false}) {
    if (!asRoot) skipWithoutUser65534();
    for (const uid_t owner : {uid_t{0}, user65534}) {
      SCOPED_TRACE("run by " + std::string(asRoot ? "root" : "user 65534") + ", links of " +
                   std::to_string(owner));
      if (asRoot && owner == user65534) continue;  // neither the runner nor the owner
      const std::string elsewhere = scratch_.pathOf("elsewhere");
      ASSERT_EQ(::mkdir(elsewhere.c_str(), 0777), 0);
      ASSERT_EQ(::chmod(elsewhere.c_str(), 0777), 0);
      writeFile(elsewhere + "/users", usersAged30(3), 0644);
      writeFile(elsewhere + "/report", "an old report\r\n", 0666);
      plant(Plant::Link, "userfile.dat", owner, elsewhere + "/users");
      plant(Plant::Link, "AGESTATS.TXT", owner, elsewhere + "/report");
      const RunResult result = korvante(asRoot ? std::vector<std::string>{} : asUser65534);
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.standardOutput, "");
      EXPECT_EQ(scratch_.readFile("elsewhere/report"), reportOfUsersAged30("   3"));
      for (const char* name : {"userfile.dat", "AGESTATS.TXT"}) {
        ASSERT_EQ(::unlink(shared(name).c_str()), 0);
      }
      for (const char* name : {"users", "report"}) {
        ASSERT_EQ(::unlink((elsewhere + "/" + name).c_str()), 0);
      }
      ASSERT_EQ(::rmdir(elsewhere.c_str()), 0);
    }
  }
}

// A file with a second name is one file under either: outside a shared directory the run reads
// the user file and writes the report through a hard link as through any name, and a directory
// that is only sticky or only world-writable is no shared one.
TEST_F(SharedDirectory, KorvanteUsesHardLinksOutsideSharedDirectories) {
  struct DirectoryCase {
    const char* name;
    mode_t mode;
  };
  const DirectoryCase directories[] = {
      {"the runner's own directory", 0755},
      {"a directory everyone may write, not sticky", 0777},
      {"a sticky directory only its owner may write", 01755},
  };
  for (const bool asRoot : {true, false}) {
    if (!asRoot) skipWithoutUser65534();
    const uid_t runner = asRoot ? 0 : user65534;
    for (const DirectoryCase& c : directories) {
      SCOPED_TRACE(std::string(c.name) + (asRoot ? ", run by root" : ", run by user 65534"));
      const std::string directory = scratch_.pathOf("linked");
      ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
      ASSERT_EQ(::chown(directory.c_str(), runner, runner), 0);
      ASSERT_EQ(::chmod(directory.c_str(), c.mode), 0);
      const std::string users = secret("users");
      const std::string report = secret("report");
      writeFile(users, usersAged30(4), 0600);
      writeFile(report, "an old report\r\n", 0600);
      for (const std::string& path : {users, report}) {
        ASSERT_EQ(::chown(path.c_str(), runner, runner), 0);
      }
      ASSERT_EQ(::link(users.c_str(), (directory + "/userfile.dat").c_str()), 0);
      ASSERT_EQ(::link(report.c_str(), (directory + "/AGESTATS.TXT").c_str()), 0);
      const RunResult result =
          korvanteIn(directory, asRoot ? std::vector<std::string>{} : asUser65534);
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.standardOutput, "");
      EXPECT_EQ(scratch_.readFile("private/report"), reportOfUsersAged30("   4"));
      EXPECT_EQ(scratch_.readFile("linked/AGESTATS.TXT"), reportOfUsersAged30("   4"));
      EXPECT_EQ(scratch_.readFile("private/users"), usersAged30(4));
      for (const std::string& path :
           {users, report, directory + "/userfile.dat", directory + "/AGESTATS.TXT"}) {
        ASSERT_EQ(::unlink(path.c_str()), 0);
      }
      ASSERT_EQ(::rmdir(directory.c_str()), 0);
    }
  }
}

const std::string accessDenied = "access denied (a directory, a read-only file or no permission)";

TEST_F(SharedDirectory, ListNeitherFollowsNorReadsAPlantedUserFile) {
  for (const PlantCase& c : userFilePlants) {
    SCOPED_TRACE(c.name);
    writeFile(secret("users"), usersAged30(5), 0600);
    plant(c.kind, c.entry, planter, secret("users"), usersAged30(1));
    const RunResult result = tool({"list", "--date", "2024-03-15"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "korvante-users: userfile.dat: " + accessDenied + "\n");
    ASSERT_EQ(::unlink(shared(c.entry).c_str()), 0);
  }
}

TEST_F(SharedDirectory, MakeNeitherFollowsNorReplacesAPlantedFile) {
  const PlantCase plants[] = {
      {"a link as the target", Plant::Link, "made.dat"},
      {"a link as the target in upper case", Plant::Link, "MADE.DAT"},
      {"a file as the target", Plant::File, "made.dat"},
      {"a FIFO as the target", Plant::Fifo, "made.dat"},
      {"a hard link to the runner's own file as the target", Plant::HardLink, "made.dat"},
  };
  writeFile(shared("users.txt"), "Ann | 1990-03-16 | yes\n", 0644);
  for (const PlantCase& c : plants) {
    SCOPED_TRACE(c.name);
    writeFile(secret("victim"), "root's own data\n", 0600);
    plant(c.kind, c.entry, planter, secret("victim"), "the planter's file\n");
    const std::string before = testing::directorySnapshot(shared_);
    const RunResult result = tool({"make", "--force", "users.txt", "made.dat"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardError, "korvante-users: made.dat: " + accessDenied + "\n");
    EXPECT_EQ(testing::directorySnapshot(shared_), before);
    EXPECT_EQ(scratch_.readFile("private/victim"), "root's own data\n");
    ASSERT_EQ(::unlink(shared(c.entry).c_str()), 0);
  }
}

TEST_F(SharedDirectory, MakeAndListFollowNoLinkPlantedForADirectoryOnTheWay) {
  writeFile(shared("users.txt"), "Ann | 1990-03-16 | yes\n", 0644);
  writeFile(secret("made.dat"), "root's own data\n", 0600);
  plant(Plant::Link, "folder", planter, privateDirectory_);
  const std::string before = testing::directorySnapshot(shared_);
  const std::string privateBefore = testing::directorySnapshot(privateDirectory_);
  const std::vector<std::vector<std::string>> commands = {
      {"make", "--force", "users.txt", "folder/made.dat"},
      {"make", "users.txt", "folder/new.dat"},
      {"list", "--date", "2024-03-15", "folder/made.dat"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0] + " " + command.back());
    const RunResult result = tool(command);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError,
              "korvante-users: " + command.back() + ": " + accessDenied + "\n");
  }
  EXPECT_EQ(testing::directorySnapshot(shared_), before);
  EXPECT_EQ(scratch_.readFile("private/made.dat"), "root's own data\n");
  EXPECT_EQ(testing::directorySnapshot(privateDirectory_), privateBefore);
}

}  // namespace
}  // namespace korvante
