/*
 * Runs /bin/sh scripts through runBinary and compares the output bytes, exit code and ending
 * signal with what each script should give. shell() makes the options, which a test then adjusts.
 * One test also uses the two hooks: inChild changes the child before the program starts, and
 * whileRunning acts in the test process while the child waits for it.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <system_error>

#include "support/scratch_directory.h"

namespace korvante::testing {
namespace {

// Host shell commands, started directly also in a cross build.
RunOptions shell(std::string script) {
  RunOptions options;
  options.binary = "/bin/sh";
  options.throughEmulator = false;
  // sh -c takes the words after the script as $0, $1 and so on, which the argument test relies on.
  options.arguments = {"-c", std::move(script)};
  return options;
}

TEST(RunBinary, KeepsStandardOutputAndErrorApartAsRawBytes) {
  const RunResult result =
      runBinary(shell(R"(printf 'A\000B\r\n\334'; printf 'E\000' >&2; exit 7)"));
  // Counted by hand, since the zero byte would cut a C string short after the A.
  EXPECT_EQ(result.standardOutput, std::string("A\0B\r\n\334", 6));
  EXPECT_EQ(result.standardError, std::string("E\0", 2));
  EXPECT_EQ(result.exitCode, 7);
  EXPECT_EQ(result.signal, 0);
}

TEST(RunBinary, FeedsStandardInputOrNothing) {
  // Larger than a pipe holds, so both directions must keep moving.
  std::string bytes;
  // Each run of 256 bytes holds every byte value once, as 7 is odd, so a changed or dropped byte
  // value shows up.
  for (int i = 0; i < 300000; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
  RunOptions options = shell("cat");
  options.standardInput = bytes;
  RunResult result = runBinary(options);
  EXPECT_EQ(result.standardOutput, bytes);
  EXPECT_EQ(result.exitCode, 0);

  // The same options again, now with /dev/null as input, so cat writes nothing.
  options.standardInput.reset();
  result = runBinary(options);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.exitCode, 0);
}

TEST(RunBinary, RunsInTheDirectoryWithTheChangedEnvironment) {
  std::string pattern =
      (std::filesystem::path(temporaryDirectories().front()) / "run-binary-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  // Resolves links in the temporary path, so that it can equal what pwd prints.
  const std::filesystem::path directory = std::filesystem::canonical(pattern);
  // Both variables are set in the test process to be inherited: one is then removed for the child,
  // the other left alone.
  ASSERT_EQ(::setenv("KORVANTE_RUN_BINARY_GONE", "inherited", 1), 0);
  ASSERT_EQ(::setenv("KORVANTE_RUN_BINARY_KEPT", "inherited", 1), 0);

  RunOptions options = shell(
      R"(pwd; printf '%s|%s|%s' "$KORVANTE_RUN_BINARY_SET" "${KORVANTE_RUN_BINARY_GONE-unset}" )"
      R"("$KORVANTE_RUN_BINARY_KEPT")");
  options.directory = directory.string();
  options.environment = {{"KORVANTE_RUN_BINARY_SET", "set"},
                         {"KORVANTE_RUN_BINARY_GONE", std::nullopt}};
  const RunResult result = runBinary(options);
  ::unsetenv("KORVANTE_RUN_BINARY_GONE");
  ::unsetenv("KORVANTE_RUN_BINARY_KEPT");
  std::filesystem::remove_all(directory);

  EXPECT_EQ(result.standardOutput, directory.string() + "\nset|unset|inherited");
  EXPECT_EQ(result.exitCode, 0);
}

TEST(RunBinary, PutsTheWrapperFirstAndTheArgumentsLast) {
  RunOptions options = shell(R"(printf '%s,' "$WRAPPED" "$0" "$1")");
  options.wrapper = {"env", "WRAPPED=yes"};
  options.arguments.insert(options.arguments.end(), {"zero", "one"});
  // The command becomes env WRAPPED=yes /bin/sh -c script zero one, so env sets the variable and
  // then starts the shell.
  const RunResult result = runBinary(options);
  EXPECT_EQ(result.standardOutput, "yes,zero,one,");
  EXPECT_EQ(result.exitCode, 0);
}

TEST(RunBinary, ReportsTheEndingSignal) {
  const RunResult result = runBinary(shell("kill -TERM $$"));
  EXPECT_EQ(result.signal, SIGTERM);
  // A child ended by a signal has no exit code, which -1 stands for.
  EXPECT_EQ(result.exitCode, -1);
}

TEST(RunBinary, SetsUpTheChildAndNamesItWhileItRuns) {
  // The child reads its own umask and process ID once the test has written a line to it.
  RunOptions options = shell(R"sh(read line; printf '%s %s %s' "$(umask)" "$$" "$line")sh");
  int ends[2];
  // O_CLOEXEC closes both original ends when the shell starts, while the copy that dup2 makes on
  // standard input stays open.
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  // Runs after runBinary has set standard input, so dup2 replaces /dev/null with the pipe.
  options.inChild = [&] {
    ::umask(027);
    ::dup2(ends[0], STDIN_FILENO);
  };
  int seen = 0;
  // The script's `read` blocks until the line below arrives, so the child is still alive here.
  options.whileRunning = [&](int child) {
    seen = child;
    ::close(ends[0]);
    const std::string line = "go\n";
    EXPECT_EQ(::write(ends[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(ends[1]);
  };
  const RunResult result = runBinary(options);
  // umask 027 is printed as 0027. The shell's $$ must equal the ID passed to whileRunning, so that
  // ID names the program itself and not a process in between.
  EXPECT_EQ(result.standardOutput, "0027 " + std::to_string(seen) + " go");
  EXPECT_EQ(result.exitCode, 0);
}

TEST(RunBinary, ThrowsWhenTheChildCannotStart) {
  RunOptions options = shell("exit 0");
  options.binary = "/nonexistent/program";
  EXPECT_THROW(runBinary(options), std::system_error);
  // Made anew, so the missing program above plays no part in this failure.
  options = shell("exit 0");
  options.directory = "/nonexistent/directory";
  EXPECT_THROW(runBinary(options), std::system_error);
}

}  // namespace
}  // namespace korvante::testing
