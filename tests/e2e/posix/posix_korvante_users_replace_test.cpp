// End-to-end runs of the built korvante-users make where a user file could be lost: a full
// disk, a file size limit and a kill at any moment. Whatever happens, the name holds the old
// file or the whole new one, byte for byte, and a signal that can be handled leaves no new file
// behind under any name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/posix/tmpfs_mount.h"
#include "support/run_binary.h"
#include "support/scratch_directory.h"
#include "tools/user_file_list.h"

namespace korvante {
namespace {

using testing::RunOptions;
using testing::RunResult;
using testing::ScratchDirectory;

// A list of `count` users, and the user file that make writes from it.
std::string listOf(std::size_t count, std::string_view year) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += "User " + std::to_string(i) + " | " + std::string(year) + "-03-16 | yes\n";
  }
  return text;
}

std::string userFileOf(std::size_t count, std::string_view year) {
  std::vector<tools::UserEntry> users(count);
  for (std::size_t i = 0; i < count; ++i) {
    users[i].name = "User " + std::to_string(i);
    users[i].birthYear = static_cast<std::int16_t>(std::stoi(std::string(year)));
    users[i].birthMonth = 3;
    users[i].birthDay = 16;
    users[i].inclusionWord = 1;
  }
  const auto bytes = tools::userFileBytes(users);
  return {bytes.begin(), bytes.end()};
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::set<std::string> entriesOf(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class MakeReplaces : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(KORVANTE_USERS_BINARY).empty()) {
      GTEST_SKIP() << "korvante-users is not built (KORVANTE_BUILD_TOOLS is off)";
    }
  }

  RunOptions make(const std::string& directory, std::vector<std::string> arguments) const {
    RunOptions options;
    options.binary = KORVANTE_USERS_BINARY;
    options.directory = directory;
    options.arguments = {"make"};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    return options;
  }

  ScratchDirectory lists;
};

TEST_F(MakeReplaces, OnAFullDiskTheOldFileStaysByteForByte) {
  ScratchDirectory place;
  testing::TmpfsMount mount(place.path(), "size=64k");
  if (!mount.mounted()) GTEST_SKIP() << mount.whyNot();
  const std::string old = userFileOf(10, "1980");
  place.writeFile("userfile.dat", old);
  // The rest of the disk taken, up to its last byte.
  {
    const std::string block(4096, 'x');
    FILE* filler = std::fopen(place.pathOf("filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
           std::fflush(filler) == 0) {
    }
    std::fclose(filler);
  }
  lists.writeFile("users.txt", listOf(300, "1990"));
  const RunResult result = testing::runBinary(
      make(place.path(), {"--force", lists.pathOf("users.txt"), "userfile.dat"}));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.standardError, "korvante-users: userfile.dat: the disk is full\n");
  EXPECT_EQ(place.readFile("userfile.dat"), old);
  EXPECT_EQ(entriesOf(place.path()), (std::set<std::string>{"filler", "userfile.dat"}));
}

TEST_F(MakeReplaces, UnderAFileSizeLimitTheOldFileStaysByteForByte) {
  ScratchDirectory place;
  const std::string old = userFileOf(10, "1980");
  place.writeFile("userfile.dat", old);
  lists.writeFile("users.txt", listOf(300, "1990"));
  RunOptions options = make(place.path(), {"--force", lists.pathOf("users.txt"), "userfile.dat"});
  options.inChild = [] {
    const rlimit limit{16384, 16384};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  };
  const RunResult result = testing::runBinary(options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.standardError, "korvante-users: userfile.dat: the disk is full\n");
  EXPECT_EQ(place.readFile("userfile.dat"), old);
  EXPECT_EQ(entriesOf(place.path()), (std::set<std::string>{"userfile.dat"}));
}

// Through a link, the file it leads to is replaced in its own directory, and a file made
// through a linked directory is made in the directory the link leads to; the links stay as
// they are, and no directory keeps anything else.
TEST_F(MakeReplaces, LinksLeadToTheDirectoryWhereTheFileIsMade) {
  ScratchDirectory place;
  ScratchDirectory elsewhere;
  const std::string old = userFileOf(10, "1980");
  const std::string made = userFileOf(3, "1990");
  lists.writeFile("users.txt", listOf(3, "1990"));
  elsewhere.writeFile("real.dat", old);
  std::filesystem::create_symlink(elsewhere.pathOf("real.dat"), place.pathOf("userfile.dat"));
  std::filesystem::create_symlink(elsewhere.path(), place.pathOf("linked"));
  const RunResult kept =
      testing::runBinary(make(place.path(), {lists.pathOf("users.txt"), "userfile.dat"}));
  EXPECT_EQ(kept.exitCode, 1);
  EXPECT_EQ(kept.standardError,
            "korvante-users: userfile.dat: the file exists (--force replaces it)\n");
  EXPECT_EQ(elsewhere.readFile("real.dat"), old);
  const RunResult replaced = testing::runBinary(
      make(place.path(), {"--force", lists.pathOf("users.txt"), "userfile.dat"}));
  EXPECT_EQ(replaced.exitCode, 0);
  EXPECT_EQ(replaced.standardOutput + replaced.standardError, "");
  EXPECT_EQ(elsewhere.readFile("real.dat"), made);
  EXPECT_EQ(std::filesystem::read_symlink(place.pathOf("userfile.dat")),
            elsewhere.pathOf("real.dat"));
  const RunResult created =
      testing::runBinary(make(place.path(), {lists.pathOf("users.txt"), "linked/new.dat"}));
  EXPECT_EQ(created.exitCode, 0);
  EXPECT_EQ(created.standardOutput + created.standardError, "");
  EXPECT_EQ(elsewhere.readFile("new.dat"), made);
  EXPECT_EQ(entriesOf(place.path()), (std::set<std::string>{"linked", "userfile.dat"}));
  EXPECT_EQ(entriesOf(elsewhere.path()), (std::set<std::string>{"new.dat", "real.dat"}));
}

// A file reached through the kernel's own link (/dev/fd/N) stands in no directory that the
// walk reached, so no new file can be made beside it: refused, and left as it is; a pipe
// reached so is written as it is.
TEST_F(MakeReplaces, AFileReachedThroughADescriptorIsNotReplaced) {
  ScratchDirectory place;
  const std::string old = userFileOf(10, "1980");
  place.writeFile("userfile.dat", old);
  lists.writeFile("users.txt", listOf(3, "1990"));
  RunOptions options = make(place.path(), {"--force", lists.pathOf("users.txt"), "/dev/fd/3"});
  const std::string file = place.pathOf("userfile.dat");
  options.inChild = [&file] {
    const int fd = ::open(file.c_str(), O_RDWR);
    if (fd >= 0) ::dup2(fd, 3);
  };
  const RunResult refused = testing::runBinary(options);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.standardError,
            "korvante-users: /dev/fd/3: access denied (a directory, a read-only file or no "
            "permission)\n");
  EXPECT_EQ(place.readFile("userfile.dat"), old);
  EXPECT_EQ(entriesOf(place.path()), (std::set<std::string>{"userfile.dat"}));
  const RunResult piped =
      testing::runBinary(make(place.path(), {"--force", lists.pathOf("users.txt"), "/dev/stdout"}));
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.standardOutput, userFileOf(3, "1990"));
  EXPECT_EQ(piped.standardError, "");
}

// Each call of make and list that the call interposer sees, interrupted once in its turn as a
// signal would interrupt it: the call is made again, and the run ends as the clean run does,
// byte for byte (a close is not made again: Linux has released the descriptor by then).
TEST_F(MakeReplaces, AnInterruptedCallIsMadeAgain) {
  const std::string interposer = KORVANTE_INTERPOSER;
  if (interposer.empty()) {
    GTEST_SKIP() << "the call interposer is built only for native programs without a sanitizer";
  }
  if (interposer.find_first_of(" :") != std::string::npos) {
    GTEST_SKIP() << "LD_PRELOAD cannot take the interposer's path, " << interposer;
  }
  lists.writeFile("users.txt", listOf(3, "1990"));
  const std::string old = userFileOf(10, "1980");
  const std::string made = userFileOf(3, "1990");
  struct Case {
    std::vector<std::string> arguments;
    bool oldFileThere;
    std::string fileAfter;
  };
  const Case cases[] = {
      {{"make", lists.pathOf("users.txt"), "userfile.dat"}, false, made},
      {{"make", "--force", lists.pathOf("users.txt"), "userfile.dat"}, true, made},
      {{"list", "--csv", "--date", "2024-03-15"}, true, old},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    const auto runInterrupting = [&](long call) {
      ScratchDirectory place;
      if (c.oldFileThere) place.writeFile("userfile.dat", old);
      RunOptions options;
      options.binary = KORVANTE_USERS_BINARY;
      options.directory = place.path();
      options.arguments = c.arguments;
      options.environment = {{"LD_PRELOAD", interposer}, {"KORVANTE_CALL_LOG", "1"}};
      if (call > 0) options.environment["KORVANTE_INTERRUPT_CALL"] = std::to_string(call);
      const RunResult result = testing::runBinary(options);
      EXPECT_EQ(place.readFile("userfile.dat"), c.fileAfter);
      EXPECT_EQ(entriesOf(place.path()), (std::set<std::string>{"userfile.dat"}));
      return result;
    };
    const RunResult clean = runInterrupting(0);
    ASSERT_EQ(clean.exitCode, 0);
    const std::vector<std::string> calls = linesOf(clean.standardError);
    ASSERT_GT(calls.size(), 5u);
    for (std::size_t n = 1; n <= calls.size(); ++n) {
      SCOPED_TRACE("call " + std::to_string(n) + ": " + calls[n - 1]);
      const RunResult interrupted = runInterrupting(static_cast<long>(n));
      EXPECT_EQ(interrupted.exitCode, 0);
      EXPECT_EQ(interrupted.standardOutput, clean.standardOutput);
      std::vector<std::string> expected = calls;
      if (!calls[n - 1].starts_with("close")) {
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(n), calls[n - 1]);
      }
      EXPECT_EQ(linesOf(interrupted.standardError), expected);
    }
  }
}

// Killed at random moments of a large make, with --force and on creation, of a short name and
// of one as long as the file system takes: the name holds the old file (or none, on creation)
// or the whole new one. A signal that the tool can handle leaves nothing else behind; after
// SIGKILL a new file may be left, never under the name, and named as the tool's for it.
TEST_F(MakeReplaces, KilledAtAnyMomentLeavesTheOldFileOrTheWholeNewOne) {
  constexpr std::size_t users = 20000;
  lists.writeFile("users.txt", listOf(users, "1990"));
  const std::string old = userFileOf(10, "1980");
  const std::string made = userFileOf(users, "1990");
  // How long one make takes here, for the moments to fall inside it.
  ScratchDirectory timing;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(testing::runBinary(make(timing.path(), {lists.pathOf("users.txt"), "u.dat"})).exitCode,
            0);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
  std::mt19937 random(20240315);
  std::uniform_int_distribution<std::int64_t> moment(0, span);
  const int signals[] = {SIGKILL, SIGINT, SIGTERM, SIGHUP};
  int interrupted = 0;
  const std::string longest = std::string(251, 'u') + ".dat";
  for (int round = 0; round < 32; ++round) {
    const bool replacing = round % 2 == 0;
    const int signalNumber = signals[(round / 2) % 4];
    const std::string target = round % 16 < 8 ? "userfile.dat" : longest;
    SCOPED_TRACE("round " + std::to_string(round) + ", signal " + std::to_string(signalNumber) +
                 (replacing ? ", --force" : ", creating") + ", a name of " +
                 std::to_string(target.size()) + " bytes");
    ScratchDirectory place;
    if (replacing) place.writeFile(target, old);
    RunOptions options = make(place.path(), {"--force", lists.pathOf("users.txt"), target});
    const std::int64_t at = moment(random);
    options.whileRunning = [&](int processId) {
      std::this_thread::sleep_for(std::chrono::microseconds(at));
      ::kill(processId, signalNumber);
    };
    const RunResult result = testing::runBinary(options);
    if (result.signal != 0) ++interrupted;
    const std::set<std::string> entries = entriesOf(place.path());
    if (place.exists(target)) {
      const std::string now = place.readFile(target);
      EXPECT_TRUE(now == made || (replacing && now == old))
          << "the target holds " << now.size() << " bytes";
    } else {
      EXPECT_FALSE(replacing) << "the old file is gone";
    }
    // The new file's name: a dot, as much of the target's as fits, ".new-" and six letters.
    const std::string newFilePrefix = "." + target.substr(0, 243) + ".new-";
    for (const std::string& name : entries) {
      if (name == target) continue;
      EXPECT_EQ(signalNumber, SIGKILL) << name << " left behind";
      EXPECT_EQ(name.substr(0, newFilePrefix.size()), newFilePrefix);
      EXPECT_EQ(name.size(), newFilePrefix.size() + 6);
    }
  }
  // Most moments fall inside a run; a run that ended first is no failure of its own.
  EXPECT_GT(interrupted, 0);
}

}  // namespace
}  // namespace korvante
