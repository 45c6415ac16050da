/*
 * Runs small /bin/sh scripts through runBinary and compares what comes back: the output bytes, the
 * exit code and the ending signal. shell() builds the options for a script, and a test then
 * changes the input, directory, environment, wrapper or binary before the run. Where settings must
 * reach the child, the script prints what it sees of them.
 */
#include "support/run_binary.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <csignal>
#include <filesystem>
#include <system_error>

namespace korvante::testing {
namespace {

// Host shell commands, started directly also in a cross build.
RunOptions shell(std::string script) {
  RunOptions options;
  options.binary = "/bin/sh";
  options.throughEmulator = false;
  // Words added after the script become its $0, $1 and so on.
  options.arguments = {"-c", std::move(script)};
  return options;
}

TEST(RunBinary, KeepsStandardOutputAndErrorApartAsRawBytes) {
  const RunResult result =
      runBinary(shell(R"(printf 'A\000B\r\n\334'; printf 'E\000' >&2; exit 7)"));
  // The length is given because the text holds a zero byte, at which a plain C string would end:
  // A, NUL, B, CR, LF and octal 334 make 6.
  EXPECT_EQ(result.standardOutput, std::string("A\0B\r\n\334", 6));
  EXPECT_EQ(result.standardError, std::string("E\0", 2));
  EXPECT_EQ(result.exitCode, 7);
  EXPECT_EQ(result.signal, 0);
}

TEST(RunBinary, FeedsStandardInputOrNothing) {
  // Larger than a pipe holds, so both directions must keep moving.
  std::string bytes;
  // As 7 and 256 share no factor, the bytes run through all 256 values before repeating: 0, 7, 14,
  // up to 252, then 259 % 256 = 3.
  for (int i = 0; i < 300000; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
  RunOptions options = shell("cat");
  options.standardInput = bytes;
  RunResult result = runBinary(options);
  EXPECT_EQ(result.standardOutput, bytes);
  EXPECT_EQ(result.exitCode, 0);

  // Without input the child reads /dev/null, so cat meets the end of file at once.
  options.standardInput.reset();
  result = runBinary(options);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.exitCode, 0);
}

TEST(RunBinary, RunsInTheDirectoryWithTheChangedEnvironment) {
  std::string pattern = (std::filesystem::temp_directory_path() / "run-binary-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  // pwd may print the path with links resolved, so the expected path is resolved too.
  const std::filesystem::path directory = std::filesystem::canonical(pattern);
  ASSERT_EQ(::setenv("KORVANTE_RUN_BINARY_GONE", "inherited", 1), 0);
  ASSERT_EQ(::setenv("KORVANTE_RUN_BINARY_KEPT", "inherited", 1), 0);

  // The form ${NAME-unset} gives "unset" only for a variable that is absent, so one merely set to
  // empty would not pass as removed.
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
  const RunResult result = runBinary(options);
  // printf repeats its format for each argument, hence the comma after every word.
  EXPECT_EQ(result.standardOutput, "yes,zero,one,");
  EXPECT_EQ(result.exitCode, 0);
}

TEST(RunBinary, ReportsTheEndingSignal) {
  // $$ is the shell's own process ID, so the child ends itself by the signal.
  const RunResult result = runBinary(shell("kill -TERM $$"));
  EXPECT_EQ(result.signal, SIGTERM);
  EXPECT_EQ(result.exitCode, -1);
}

TEST(RunBinary, ThrowsWhenTheChildCannotStart) {
  RunOptions options = shell("exit 0");
  options.binary = "/nonexistent/program";
  EXPECT_THROW(runBinary(options), std::system_error);
  // Starts from fresh options, so that only the directory can cause the second failure.
  options = shell("exit 0");
  options.directory = "/nonexistent/directory";
  EXPECT_THROW(runBinary(options), std::system_error);
}

}  // namespace
}  // namespace korvante::testing
