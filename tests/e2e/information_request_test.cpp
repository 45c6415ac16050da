// korvante --help and --version: the text on standard output, exit code 0, and the directory
// exactly as it was; every other command line still runs the program.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>

#include "support/posix/child_process.h"
#endif

#include <string>
#include <vector>

#include "app/call_sites.h"
#include "support/directory_snapshot.h"
#include "support/expected_report.h"
#include "support/raised_error.h"
#include "support/run_binary.h"
#include "support/scratch_directory.h"

namespace korvante {
namespace {

using testing::RunOptions;
using testing::RunResult;
using testing::ScratchDirectory;

#if defined(_WIN32)
// These are macros rather than constants because only string literals join with their neighbours
// at compile time, as the texts below need.
#define LINE_END "\r\n"
#define USER_FILE "\"USERFILE.DAT\" in the current folder"
#define HELP_OPTION "  --help, /?  show this help and exit"
#define CURRENT_DIRECTORY "current folder"
#define MANUAL "korvante.html, beside korvante.exe."
#else
#define LINE_END "\n"
#define USER_FILE "\"userfile.dat\" in the current directory"
#define HELP_OPTION "  --help      show this help and exit"
#define CURRENT_DIRECTORY "current directory"
#define MANUAL "man korvante."
#endif

// Compared byte for byte with standard output, so a changed word, column or line end in the
// program's help has to be repeated here.
const std::string helpText =
    "Usage: korvante [--help | --version]" LINE_END "Counts the users of " USER_FILE
    " in eight age" LINE_END
    "bands and writes the report \"AGESTATS.TXT\" beside it, as the DOS program of" LINE_END
    "the same name did. It asks nothing; a missing user file is created empty." LINE_END
    "A failed run writes a one-line error report to standard output and still" LINE_END
    "exits with 0: a script tells a good run by its empty standard output." LINE_END LINE_END
        HELP_OPTION LINE_END "  --version   show the version and exit" LINE_END
    "Each is taken only as the one argument. Any other command line (such as" LINE_END
    "-h or --help -v) is ignored: the program runs in the " CURRENT_DIRECTORY LINE_END
    "and replaces the report there." LINE_END LINE_END
    "korvante-users lists how each record is counted." LINE_END "The manual: " MANUAL LINE_END
    "Report bugs to: maintainers@korvante.example" LINE_END;

const std::string versionText =
    "korvante 1.0.0" LINE_END "Copyright (C) 2026 KORVANTE developers" LINE_END
    "Licence: Apache-2.0 (https://www.apache.org/licenses/LICENSE-2.0)" LINE_END
    "This is free software: you are free to change and redistribute it." LINE_END
    "There is NO WARRANTY, to the extent permitted by law." LINE_END;

RunResult runIn(const ScratchDirectory& dir, std::vector<std::string> arguments) {
  RunOptions options;
  options.directory = dir.path();
  options.arguments = std::move(arguments);
  // A run of the program itself puts NO87's text first on standard output. Setting it here keeps
  // the two outcomes apart: a help or version text without it in front shows that the program's
  // own work did not begin.
  options.environment = {{"TZ", "UTC0"}, {"NO87", "set, and still no text"}};
  return testing::runBinary(options);
}

struct Request {
  std::vector<std::string> arguments;
  // Points to one of the two namespace-level strings above, which live until the test program
  // ends.
  const std::string* text;
};

// Adds "/?" on Windows alone, so that the tests looping over this list need no platform branch of
// their own.
std::vector<Request> requests() {
  std::vector<Request> list = {{{"--help"}, &helpText}, {{"--version"}, &versionText}};
#if defined(_WIN32)
  list.push_back({{"/?"}, &helpText});
#endif
  return list;
}

TEST(InformationRequest, PrintsItsTextAndLeavesTheDirectoryAsItWas) {
  for (const Request& request : requests()) {
    SCOPED_TRACE(request.arguments[0]);
    // An empty directory, and one with an old report but no user file: a run would create
    // the user file and replace the report with its 40-byte stub.
    for (const bool oldReport : {false, true}) {
      // A new directory for each pass, so that files left by one request cannot hide or cause a
      // change in the next.
      ScratchDirectory dir;
      if (oldReport) dir.writeFile("AGESTATS.TXT", "the report of an earlier run\r\n");
      const std::string before = testing::directorySnapshot(dir.path());
      const RunResult result = runIn(dir, request.arguments);
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.standardOutput, *request.text);
      EXPECT_EQ(result.standardError, "");
      // One comparison covers both effects of a wrongly started run: a user file that was not
      // there before and a report with other contents.
      EXPECT_EQ(testing::directorySnapshot(dir.path()), before);
    }
  }
}

TEST(InformationRequest, EveryOtherCommandLineRunsTheProgram) {
  // Near misses of the accepted words: a second argument, other case, one dash, swapped letters,
  // no dashes, a trailing "=", and an argument that is present but empty.
  const std::vector<std::vector<std::string>> commandLines = {
      {"--help", "-v", "AGESTATS.TXT"},
      {"--version", "--help"},
      {"--HELP"},
      {"-h"},
      {"--hlep"},
      {"help"},
      {"--help="},
      {"-?"},
      {""},
  };
  for (const auto& arguments : commandLines) {
    // Reads arguments[0], so each list above needs at least one word. The first one is traced as
    // "--help and 2 more".
    SCOPED_TRACE(arguments[0] + " and " + std::to_string(arguments.size() - 1) + " more");
    ScratchDirectory dir;
    const RunResult result = runIn(dir, arguments);
    EXPECT_EQ(result.exitCode, 0);
    // The directory starts empty, so no user is counted and the run ends with Overflow at the
    // first bar. NO87's text in front shows that it was the program that ran.
    EXPECT_EQ(result.standardOutput, "set, and still no text\r\n" +
                                         testing::locatedReport("Overflow", sites::barQuotient));
    EXPECT_EQ(dir.readFile("userfile.dat"), "");
    EXPECT_EQ(dir.readFile("AGESTATS.TXT"), testing::emptyTallyReport);
  }
}

#if !defined(_WIN32)
// With standard output closed the text goes nowhere, and still nothing else happens.
TEST(InformationRequest, ClosedStandardOutputChangesNothing) {
  for (const Request& request : requests()) {
    SCOPED_TRACE(request.arguments[0]);
    ScratchDirectory dir;
    dir.writeFile("AGESTATS.TXT", "old");
    const std::string before = testing::directorySnapshot(dir.path());
    RunOptions options;
    options.directory = dir.path();
    options.arguments = request.arguments;
    // The last "sh" becomes the shell's $0, so "$@" is the program with its argument. The shell
    // closes its standard output with >&- and then gives its place to the program.
    options.wrapper = {"sh", "-c", "exec \"$@\" >&-", "sh"};
    const RunResult result = testing::runBinary(options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput + result.standardError, "");
    EXPECT_EQ(testing::directorySnapshot(dir.path()), before);
  }
}

// Pseudo-terminals are Linux's.
TEST(InformationRequest, DoesNotWaitAtTheTerminal) {
  if (const std::string why = testing::whyNoTerminal(); !why.empty()) GTEST_SKIP() << why;
  for (const Request& request : requests()) {
    SCOPED_TRACE(request.arguments[0]);
    ScratchDirectory dir;
    const std::string directory = dir.path();
    const std::string argument = request.arguments[0];
    const testing::ChildResult result = testing::runChildOnTerminal(
        [&]() -> int {
          // 90 and 91 are returned only when chdir or execv failed, and tell the two apart; a
          // successful execv does not come back.
          if (::chdir(directory.c_str()) != 0) return 90;
          std::vector<std::string> words = testing::binaryCommand();
          words.push_back(argument);
          // Holds pointers into the strings of words, so words must not grow or change from here
          // to execv. The closing null pointer is what execv takes as the end of the list.
          std::vector<char*> argv;
          for (std::string& word : words) argv.push_back(word.data());
          argv.push_back(nullptr);
          ::execv(argv[0], argv.data());
          return 91;
        },
        "", "Hit any key to return to system", " ");
    // A failed run at a terminal prompts and waits for a key, so a request that took the program's
    // usual way out would show up here.
    EXPECT_FALSE(result.waitedForKey);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, *request.text);
    // An empty string is the snapshot of a directory without entries.
    EXPECT_EQ(testing::directorySnapshot(directory), "");
  }
}
#endif

}  // namespace
}  // namespace korvante
