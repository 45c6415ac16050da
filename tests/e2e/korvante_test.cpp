// End-to-end runs of the built korvante in scratch directories: whole report files and whole
// standard output compared byte for byte.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>

#include "support/posix/child_process.h"
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "app/call_sites.h"
#include "support/expected_report.h"
#include "support/raised_error.h"
#include "support/run_binary.h"
#include "support/scratch_directory.h"
#include "tools/user_file_list.h"

namespace korvante {
namespace {

using testing::Date;
using testing::emptyTallyReport;
using testing::locatedReport;
using testing::oneUserReport;
using testing::report;
using testing::RunOptions;
using testing::RunResult;
using testing::ScratchDirectory;
using testing::todayAt;
using testing::userAged;
using tools::UserEntry;

std::string locatedOverflow(CallSite site) {
  return locatedReport("Overflow", site);
}

// Each test gets a fixture of its own and with it a new scratch directory. run() starts korvante
// there, and the tests then read the report and the user file back through dir.
class KorvanteRun : public ::testing::Test {
 protected:
  RunResult run(std::vector<std::string> arguments = {},
                std::map<std::string, std::optional<std::string>> environment = {}) {
    RunOptions options;
    options.directory = dir.path();
    options.arguments = std::move(arguments);
    options.environment = std::move(environment);
    // emplace leaves an existing key alone, so a test that passes its own TZ or NO87 keeps it, and
    // the others get UTC and no text. These lines must therefore follow the move above.
    options.environment.emplace("TZ", "UTC0");
    options.environment.emplace("NO87", std::nullopt);
    return testing::runBinary(options);
  }

  void writeUsers(const std::vector<UserEntry>& users) const {
    dir.writeFile("userfile.dat", tools::userFileBytes(users));
  }

  ScratchDirectory dir;
};

TEST_F(KorvanteRun, TracedRunCountsTwoOfThreeRecords) {
  const Date today = todayAt(0);
  // The first user has inclusion 0 and is left out. The second turns 34 tomorrow and counts as 33,
  // the third has turned 12. A day of 32 at a month's end or a month of 0 in January is no real
  // date, but still lies after or before today.
  writeUsers({
      {"skipped", static_cast<std::int16_t>(today.year - 40), 1, 1, 0},
      {"birthday tomorrow", static_cast<std::int16_t>(today.year - 34),
       static_cast<std::uint8_t>(today.month), static_cast<std::uint8_t>(today.day + 1), 1},
      {"born earlier in the year", static_cast<std::int16_t>(today.year - 12),
       static_cast<std::uint8_t>(today.month - 1), 9, 1},
  });
  const RunResult result = run();
  // The ages hold for the date read before the run only.
  if (todayAt(0) != today)
    GTEST_SKIP() << "the date changed between the test's reading and the run's";
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  // Ages 12 and 33 fall in bands 1 and 5. Each holds one of two counted users, which gives 25 of a
  // full bar's 50 blocks, and the average is 45 / 2 = 22.5.
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"),
            report({"   1", "   0", "   0", "   0", "   1", "   0", "   0", "   0"},
                   {25, 0, 0, 0, 25, 0, 0, 0}, "22.5"));
}

TEST_F(KorvanteRun, CompleteReportIs270Bytes) {
  const Date today = todayAt(0);
  std::vector<UserEntry> users;
  // Twelve counted users whose ages add up to 350, so the average is 29.17, shown as 29.2. 12 is
  // the upper limit of the first band.
  for (const int age : {10, 12, 20, 20, 20, 20, 20, 28, 45, 45, 45, 65}) {
    users.push_back(userAged(today, age));
  }
  // Born on 1 January, so this user is 6 on whatever day the test runs, one year short of the
  // youngest age counted.
  users.push_back({"not counted", static_cast<std::int16_t>(today.year - 6), 1, 1, 1});
  writeUsers(users);
  const RunResult result = run();
  // Written out in full rather than built with report(), so that the layout is checked against
  // plain bytes. \xDC is code page 437's lower half block. Of 12 users, 5 give 50 * 5 / 12 = 20.8
  // blocks, drawn as 21, and 3 give 12.5, drawn as 12.
  const std::string expected =
      "\r\n"
      " Age Breakdown\r\n"
      "\r\n"
      " 12 and under:    2 \xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\r\n"
      " 13 to 17    :    0 \r\n"
      " 18 to 24    :    5 "
      "\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\r\n"
      " 25 to 29    :    1 \xDC\xDC\xDC\xDC\r\n"
      " 30 to 39    :    0 \r\n"
      " 40 to 49    :    3 \xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\r\n"
      " 50 to 59    :    0 \r\n"
      " 60 and over :    1 \xDC\xDC\xDC\xDC\r\n"
      "\r\n"
      " Average Age : 29.2\r\n"
      "\r\n";
  // Checks the literal above, not the program: a block lost or added while editing it shows here
  // first.
  EXPECT_EQ(expected.size(), 270u);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), expected);
}

TEST_F(KorvanteRun, MissingUserFileIsCreatedEmptyAndNothingIsCounted) {
  const RunResult result = run();
  EXPECT_EQ(result.exitCode, 0);
  // With no user counted, the first bar's quotient has a zero for its divisor, and the run ends
  // there. The report keeps what was written up to that point.
  EXPECT_EQ(result.standardOutput, locatedOverflow(sites::barQuotient));
  EXPECT_TRUE(dir.exists("userfile.dat"));
  EXPECT_EQ(dir.readFile("userfile.dat"), "");
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), emptyTallyReport);
}

TEST_F(KorvanteRun, EmptyOrUncountedUserFilesEndWithOverflowAtTheFirstBar) {
  // Lengths whose records hold nothing that counts: none at all, a part too short to be a
  // record, a part read with zeros for its inclusion word.
  for (const std::uint64_t length : {0u, 185u, 186u}) {
    dir.writeSparseFile("userfile.dat", length);
    const RunResult result = run();
    EXPECT_EQ(result.exitCode, 0) << length;
    EXPECT_EQ(result.standardOutput, locatedOverflow(sites::barQuotient)) << length;
    EXPECT_EQ(dir.readFile("AGESTATS.TXT"), emptyTallyReport) << length;
    // The run must leave the user file at its length, without filling up the partial record.
    EXPECT_EQ(dir.readFile("userfile.dat"), std::string(static_cast<std::size_t>(length), '\0'))
        << length;
  }
}

TEST_F(KorvanteRun, TooLargeUserFileEndsBeforeAnyReadAndKeepsTheOldReport) {
  // 12,123,975 is 370 * 32,767 + 185, or 32,767.5 records. Rounded up that is 32,768, one more
  // than a signed 16-bit integer holds.
  dir.writeSparseFile("userfile.dat", 12'123'975);
  dir.writeFile("AGESTATS.TXT", "old report\r\n");
  const RunResult result = run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, locatedOverflow(sites::recordCountToInteger));
  // The old text survives because the run ends before the report file is opened for output.
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), "old report\r\n");
  // The two Overflow sites of the program are told apart by their locations.
  EXPECT_NE(locatedOverflow(sites::recordCountToInteger), locatedOverflow(sites::barQuotient));
}

TEST_F(KorvanteRun, LargestUserFileIsReadToItsLastRecord) {
  const Date today = todayAt(0);
  // 32,767 whole records, the most that still fit the record count. The zeros between the two
  // patched records have inclusion 0 and are not counted.
  dir.writeSparseFile("userfile.dat", 370ull * 32'767);
  const auto first = tools::userRecordBytes(userAged(today, 8));
  const auto last = tools::userRecordBytes(userAged(today, 61));
  dir.patchFile("userfile.dat", 0, std::string(first.begin(), first.end()));
  // Records are numbered from 0 in this offset, so the last of 32,767 starts at 370 * 32,766. Were
  // it not read, the average would be 8.0 instead of (8 + 61) / 2 = 34.5.
  dir.patchFile("userfile.dat", 370ull * 32'766, std::string(last.begin(), last.end()));
  const RunResult result = run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"),
            report({"   1", "   0", "   0", "   0", "   0", "   0", "   0", "   1"},
                   {25, 0, 0, 0, 0, 0, 0, 25}, "34.5"));
}

TEST_F(KorvanteRun, PartialLastRecordCountsFromItsInclusionWordsLowByte) {
  const Date today = todayAt(0);
  const auto whole = tools::userRecordBytes(userAged(today, 30));
  // 351 bytes: the inclusion word's low byte is in the file, its high byte is taken as 0.
  dir.writeFile("userfile.dat", std::string(whole.begin(), whole.begin() + 351));
  const RunResult result = run();
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), oneUserReport(5, "30.0"));
}

TEST_F(KorvanteRun, LongerOldReportIsReplacedCompletely) {
  const Date today = todayAt(0);
  writeUsers({userAged(today, 7)});
  // Longer than the new report, so a run that only wrote over the start of the file would leave
  // x's at its end.
  dir.writeFile("AGESTATS.TXT", std::string(5000, 'x'));
  const RunResult result = run();
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), oneUserReport(1, " 7.0"));
}

TEST_F(KorvanteRun, TimeZoneDecidesWhetherTodayIsTheBirthday) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows takes the time zone from its own settings, not from TZ";
#endif
  // Fourteen hours ahead of UTC and twelve behind are never on the same date.
  const Date ahead = todayAt(14);
  // Born 20 years ago on the date fourteen hours ahead of UTC. Where that date has come the user
  // is 20; twelve hours behind UTC it is still an earlier date, and the user is 19.
  writeUsers({{"", static_cast<std::int16_t>(ahead.year - 20),
               static_cast<std::uint8_t>(ahead.month), static_cast<std::uint8_t>(ahead.day), 1}});
  // POSIX writes the offset with the sign reversed: KOR-14 is ahead of UTC and KOR+12 behind it.
  const RunResult east = run({}, {{"TZ", "KOR-14"}});
  // Read before the second run, which replaces the report. Both ages lie in band 3, so only the
  // average tells the two reports apart.
  const std::string eastReport = dir.readFile("AGESTATS.TXT");
  const RunResult west = run({}, {{"TZ", "KOR+12"}});
  if (todayAt(14) != ahead) GTEST_SKIP() << "the date changed during the test";
  EXPECT_EQ(east.standardOutput, "");
  EXPECT_EQ(eastReport, oneUserReport(3, "20.0"));
  EXPECT_EQ(west.standardOutput, "");
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), oneUserReport(3, "19.0"));
}

TEST_F(KorvanteRun, No87TextComesFirstAndArgumentsChangeNothing) {
  const Date today = todayAt(0);
  writeUsers({userAged(today, 50), userAged(today, 13)});
  const std::string expected =
      report({"   0", "   1", "   0", "   0", "   0", "   0", "   1", "   0"},
             {0, 25, 0, 0, 0, 0, 25, 0}, "31.5");
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> no87;
    std::string output;
  };
  // Leading spaces are dropped, and a text that is empty or only spaces prints nothing, not even a
  // line end. The last case has --help first but not alone, so it runs the program like no
  // arguments at all.
  const Case cases[] = {
      {{}, "  abc", "abc\r\n"},
      {{}, "", ""},
      {{}, "   ", ""},
      {{"--help", "userfile.dat", "-x"}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    // Emptied before each run, so that a report left by the case before cannot pass for this
    // one's.
    dir.writeFile("AGESTATS.TXT", "");
    const RunResult result = run(c.arguments, {{"NO87", c.no87}});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, c.output);
    EXPECT_EQ(dir.readFile("AGESTATS.TXT"), expected);
  }
  // The map's keys differ by case, so run() adds its own NO87 entry beside this one.
  const RunResult lowerCase = run({}, {{"no87", "abc"}});
#if defined(_WIN32)
  // Windows knows a variable under its name in any case, as DOS's SET wrote names in capitals.
  EXPECT_EQ(lowerCase.standardOutput, "abc\r\n");
#else
  EXPECT_EQ(lowerCase.standardOutput, "");
#endif
}

TEST_F(KorvanteRun, DirectoryInPlaceOfTheUserFile) {
  ASSERT_TRUE(std::filesystem::create_directory(dir.pathOf("userfile.dat")));
  dir.writeFile("AGESTATS.TXT", "old");
  const RunResult result = run();
  EXPECT_EQ(result.exitCode, 0);
  // The user file is opened before the report, which is why the old report is still there
  // afterwards.
  EXPECT_EQ(result.standardOutput, locatedReport("Path/File access error", sites::openUserFile));
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), "old");
}

// A hard link is one more name of a file, on every host: the report may be written through
// one, unless it leads to the user file, which takes no output under any name.
TEST_F(KorvanteRun, HardLinksAreFollowedExceptOntoTheUserFile) {
  const auto userBytes = tools::userFileBytes({userAged(todayAt(0), 30)});
  const std::string users(userBytes.begin(), userBytes.end());
  const std::string report = oneUserReport(5, "30.0");
  struct Case {
    std::string name;
    std::string target;  // the existing file
    std::string link;    // its second name
    std::string output;
    std::string reportAfter;  // AGESTATS.TXT
    std::string otherAfter;   // other.txt
  };
  // In the first case both names lead to the same file, so the refused report leaves the users'
  // bytes under AGESTATS.TXT too. In the second, writing the report through one name changes what
  // the other shows.
  const Case cases[] = {
      {"report linked to the user file", "userfile.dat", "AGESTATS.TXT",
       locatedReport("Path/File access error", sites::openReportFile), users, "old"},
      {"report linked elsewhere", "other.txt", "AGESTATS.TXT", "", report, report},
      {"user file with another name", "userfile.dat", "other.txt", "", report, users},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A directory for each case, since the links of one would get in the way of the next. run()
    // works in the fixture's directory, so the options are set up here instead.
    const ScratchDirectory scratch;
    scratch.writeFile("userfile.dat", users);
    // other.txt is left out only where it is to become the link, because create_hard_link fails
    // when the new name already exists.
    if (c.target == "other.txt" || c.link != "other.txt") scratch.writeFile("other.txt", "old");
    std::filesystem::create_hard_link(scratch.pathOf(c.target), scratch.pathOf(c.link));
    RunOptions options;
    options.directory = scratch.path();
    options.environment = {{"TZ", "UTC0"}, {"NO87", std::nullopt}};
    const RunResult result = testing::runBinary(options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, c.output);
    EXPECT_EQ(scratch.readFile("userfile.dat"), users);
    EXPECT_EQ(scratch.readFile("AGESTATS.TXT"), c.reportAfter);
    EXPECT_EQ(scratch.readFile("other.txt"), c.otherAfter);
  }
}

#if !defined(_WIN32)
// prlimit and the pseudo-terminal are Linux's.
TEST_F(KorvanteRun, FileSizeLimitEndsWithDiskFullAndKeepsWhatWasTaken) {
  const Date today = todayAt(0);
  writeUsers({userAged(today, 7)});
  RunOptions options;
  options.directory = dir.path();
  options.environment = {{"TZ", "UTC0"}, {"NO87", std::nullopt}};
  // Limits files the program writes to 100 bytes, less than the report needs. The "--" ends
  // prlimit's own options, and the program follows it.
  options.wrapper = {"prlimit", "--fsize=100", "--"};
  const RunResult result = testing::runBinary(options);
  EXPECT_EQ(result.exitCode, 0);
  // The failure is reported at the closing of the report file, not at a line written earlier.
  EXPECT_EQ(result.standardOutput, locatedReport("Disk full", sites::closeReportFile));
  const std::string whole = oneUserReport(1, " 7.0");
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), whole.substr(0, 100));
}

// The same failing run with a pseudo-terminal as its console.
class KorvanteAtTheConsole : public KorvanteRun {
 protected:
  // Starts korvante in the scratch directory; with `outputFile` its standard output goes
  // there instead of the terminal.
  testing::ChildResult runOnTerminal(const std::string& outputFile = {}) {
    const std::string directory = dir.path();
    return testing::runChildOnTerminal(
        [&]() -> int {
          if (!outputFile.empty()) {
            // Opened in the child, so that the test's own standard output stays where it is.
            const int fd = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, STDOUT_FILENO);
          }
          ::setenv("TZ", "UTC0", 1);
          ::unsetenv("NO87");
          // The lambda has no return after this line, which holds only as long as the call does
          // not come back.
          testing::execProgramIn(directory);
        },
        "", "Hit any key to return to system", " ");
  }
};

TEST_F(KorvanteAtTheConsole, ReportPromptWaitAndLineEnd) {
  if (const std::string why = testing::whyNoTerminal(); !why.empty()) GTEST_SKIP() << why;
  const auto result = runOnTerminal();
  EXPECT_TRUE(result.waitedForKey);
  EXPECT_EQ(result.exitCode, 0);
  // The directory is empty, so the run fails with Overflow. At a terminal the prompt follows on a
  // line of its own, and the last CR LF comes after the key.
  EXPECT_EQ(result.output,
            locatedOverflow(sites::barQuotient) + "\r\nHit any key to return to system\r\n");
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), emptyTallyReport);
}

TEST_F(KorvanteAtTheConsole, RedirectedOutputNeitherPromptsNorWaits) {
  if (const std::string why = testing::whyNoTerminal(); !why.empty()) GTEST_SKIP() << why;
  // Only standard output is led away; the child still has the terminal. That alone must stop both
  // the prompt and the wait.
  const auto result = runOnTerminal(dir.pathOf("stdout.txt"));
  EXPECT_FALSE(result.waitedForKey);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(dir.readFile("stdout.txt"), locatedOverflow(sites::barQuotient));
}

#endif  // Linux's file size limit and pseudo-terminals

TEST_F(KorvanteRun, RedirectedInputNeitherPromptsNorWaits) {
  const RunResult result = run();
  EXPECT_EQ(result.exitCode, 0);
  // The whole output is compared, so a prompt after the error line would fail the test.
  EXPECT_EQ(result.standardOutput, locatedOverflow(sites::barQuotient));
}

}  // namespace
}  // namespace korvante
