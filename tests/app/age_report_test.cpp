/*
 * Checks the age report byte by byte as it lands in AGESTATS.TXT on a fake platform. The tests
 * fill an AgeTally by hand, open the report channel, write a report or a single bar, and close the
 * channels before reading the file, because written bytes may sit in the channel's buffer until
 * then. The expected texts fix the bar lengths, the rounding of the average and how far a report
 * gets when no user was counted.
 */
#include "app/age_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "app/age_tally.h"
#include "app/call_sites.h"
#include "runtime/channels.h"
#include "runtime/run_time.h"
#include "support/case_name.h"
#include "support/fake_platform.h"
#include "support/raised_error.h"

namespace korvante {
namespace {

const std::string crlf = "\r\n";

std::string bar(std::size_t length) {
  return std::string(length, '\xDC');
}

// Bytes written as pairs of hexadecimal digits separated by blanks.
std::string fromHex(std::string_view hex) {
  std::string bytes;
  // Steps over two digits and a blank, so a string split over several literals needs that blank at
  // each join. The last pair may stand without one.
  for (std::size_t at = 0; at + 1 < hex.size(); at += 3) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16)));
  }
  return bytes;
}

// Every line followed by its line end.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + crlf;
  return text;
}

// Sets the fields directly, with no records behind them, so a test can use a sum and a user count
// that the bands do not add up to.
AgeTally makeTally(std::array<std::int16_t, 8> bandCounts, std::int32_t ageSum,
                   std::int16_t countedUsers) {
  AgeTally tally;
  tally.bandCounts = bandCounts;
  tally.ageSum = ageSum;
  tally.countedUsers = countedUsers;
  return tally;
}

// A run-time on the fake platform with the report file open on the report channel.
class ReportFile : public ::testing::Test {
 protected:
  ReportFile() { openForOutput(rt, sites::openReportFile, "AGESTATS.TXT", reportChannel); }

  // Closes the channel, so that its buffer reaches the file, and gives the file's bytes.
  std::string closedFile() {
    closeAllChannels(rt);
    return fake.fileText("AGESTATS.TXT");
  }

  // Declared before rt, which is built on it and so must be destroyed first.
  testing::FakePlatform fake;
  RunTime rt{fake};
};

// Of 12 users, 5 give 5 / 12 * 50 = 20.8, a bar of 21, and 3 give 12.5, a bar of 12. The average
// is 350 / 12 = 29.17, written as 29.2.
TEST_F(ReportFile, CompleteReportOfTwelveUsers) {
  writeAgeReport(rt, makeTally({2, 0, 5, 1, 0, 3, 0, 1}, 350, 12));
  const std::string expected =
      crlf + " Age Breakdown" + crlf + crlf +  //
      " 12 and under:    2 " + bar(8) + crlf + " 13 to 17    :    0 " + crlf +
      " 18 to 24    :    5 " + bar(21) + crlf + " 25 to 29    :    1 " + bar(4) + crlf +
      " 30 to 39    :    0 " + crlf + " 40 to 49    :    3 " + bar(12) + crlf +
      " 50 to 59    :    0 " + crlf + " 60 and over :    1 " + bar(4) + crlf +  //
      crlf + " Average Age : 29.2" + crlf + crlf;
  ASSERT_EQ(expected.size(), 270U);
  EXPECT_EQ(closedFile(), expected);
}

struct ReportCase {
  std::string name;
  AgeTally tally;
  std::vector<std::string> lines;  // without their line ends
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const ReportCase& reportCase, std::ostream* os) {
  *os << reportCase.name;
}

class WholeReport : public ReportFile, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(WholeReport, IsWrittenByteForByte) {
  writeAgeReport(rt, GetParam().tally);
  EXPECT_EQ(closedFile(), joinLines(GetParam().lines));
}

// The hexadecimal lines make visible the blank after a count, which stays even when no bar
// follows. In the last case 12345 does not fit the four-character count field, so it is written
// whole behind a '%'; its bar is 12345 / 20000 * 50 = 30.9, so 31 blocks.
INSTANTIATE_TEST_SUITE_P(
    AgeReport, WholeReport,
    ::testing::Values(
        ReportCase{"TwoUsersBornIn1990And2012",
                   makeTally({1, 0, 0, 0, 1, 0, 0, 0}, 45, 2),
                   {"", " Age Breakdown", "", " 12 and under:    1 " + bar(25),
                    " 13 to 17    :    0 ", " 18 to 24    :    0 ", " 25 to 29    :    0 ",
                    " 30 to 39    :    1 " + bar(25), " 40 to 49    :    0 ",
                    " 50 to 59    :    0 ", " 60 and over :    0 ", "", " Average Age : 22.5", ""}},
        ReportCase{"BandWithoutABarKeepsItsFinalBlank",
                   makeTally({0, 10, 0, 0, 0, 0, 0, 0}, 130, 10),
                   {"", " Age Breakdown", "",
                    fromHex("20 31 32 20 61 6E 64 20 75 6E 64 65 72 3A 20 20 20 20 30 20"),
                    " 13 to 17    :   10 " + bar(40), " 18 to 24    :    0 ",
                    " 25 to 29    :    0 ", " 30 to 39    :    0 ", " 40 to 49    :    0 ",
                    " 50 to 59    :    0 ", " 60 and over :    0 ", "", " Average Age : 13.0", ""}},
        ReportCase{"HalfOfTheUsersGiveTwentyFiveBlocks",
                   makeTally({5, 5, 0, 0, 0, 0, 0, 0}, 100, 10),
                   {"", " Age Breakdown", "",
                    fromHex("20 31 32 20 61 6E 64 20 75 6E 64 65 72 3A 20 20 "
                            "20 20 35 20") +
                        bar(25),
                    " 13 to 17    :    5 " + bar(25), " 18 to 24    :    0 ",
                    " 25 to 29    :    0 ", " 30 to 39    :    0 ", " 40 to 49    :    0 ",
                    " 50 to 59    :    0 ", " 60 and over :    0 ", "", " Average Age : 10.0", ""}},
        ReportCase{"FiveDigitCountWidensItsField",
                   makeTally({7655, 0, 0, 0, 0, 0, 0, 12345}, 817250, 20000),
                   {"", " Age Breakdown", "", " 12 and under: 7655 " + bar(19),
                    " 13 to 17    :    0 ", " 18 to 24    :    0 ", " 25 to 29    :    0 ",
                    " 30 to 39    :    0 ", " 40 to 49    :    0 ", " 50 to 59    :    0 ",
                    fromHex("20 36 30 20 61 6E 64 20 6F 76 65 72 20 3A 20 25 "
                            "31 32 33 34 35 20") +
                        bar(31),
                    "", " Average Age : 40.9", ""}}),
    testing::CaseName{});

TEST(WriteBar, ScalesTheShareToFiftyAndCapsAtForty) {
  struct Case {
    std::int16_t count;
    std::int16_t countedUsers;
    std::size_t barLength;
  };
  // Halves that are exact in binary go to the even number: 1 of 4 is 12.5 and gives 12, 3 of 4 is
  // 37.5 and gives 38. 59 of 100 gives 29 rather than 30, which fits a quotient held in single
  // precision, just below 0.59.
  const std::vector<Case> cases = {
      {0, 1, 0},     {0, 32767, 0}, {1, 4, 12},    {3, 4, 38},         {1, 3, 17},
      {2, 3, 33},    {1, 100, 0},   {3, 100, 2},   {1, 20, 2},         {59, 100, 29},
      {79, 100, 40}, {81, 100, 40}, {41, 50, 40},  {7, 8, 40},         {1, 1, 40},
      {3, 12, 12},   {9, 20, 22},   {1, 32767, 0}, {32767, 32767, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " of " << c.countedUsers);
    testing::FakePlatform fake;
    RunTime rt(fake);
    openForOutput(rt, sites::openReportFile, "AGESTATS.TXT", reportChannel);
    writeBar(rt, c.count, c.countedUsers);
    closeAllChannels(rt);
    // The bar brings its own line end, even when it has no blocks.
    EXPECT_EQ(fake.fileText("AGESTATS.TXT"), bar(c.barLength) + crlf);
  }
}

TEST(WriteAgeReport, AverageLineRoundsTheStoredQuotientToOneDecimal) {
  struct Case {
    std::int32_t ageSum;
    std::int16_t countedUsers;
    std::string line;
  };
  // Decimal ties do not all go one way: 49.05 is written as 49.1 but 67.85 as 67.8. The field
  // holds four characters, so 99.95, rounded up to 100.0, gets a '%' in front. The product 32767 *
  // 32767 = 1073676289 still fits the 32-bit sum.
  const std::vector<Case> cases = {
      {7, 1, " Average Age :  7.0"},
      {37, 3, " Average Age : 12.3"},
      {49, 4, " Average Age : 12.3"},
      {51, 4, " Average Age : 12.8"},
      {75, 8, " Average Age :  9.4"},
      {981, 20, " Average Age : 49.1"},
      {1357, 20, " Average Age : 67.8"},
      {169, 20, " Average Age :  8.4"},
      {1999, 20, " Average Age : %100.0"},
      {32767, 1, " Average Age : %32767.0"},
      {32767 * 32767, 32767, " Average Age : %32767.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    testing::FakePlatform fake;
    RunTime rt(fake);
    openForOutput(rt, sites::openReportFile, "AGESTATS.TXT", reportChannel);
    // With no band holding a user every bar is empty, so only the average line varies.
    writeAgeReport(rt, makeTally({}, c.ageSum, c.countedUsers));
    closeAllChannels(rt);
    EXPECT_EQ(fake.fileText("AGESTATS.TXT"),
              joinLines({"", " Age Breakdown", "", " 12 and under:    0 ", " 13 to 17    :    0 ",
                         " 18 to 24    :    0 ", " 25 to 29    :    0 ", " 30 to 39    :    0 ",
                         " 40 to 49    :    0 ", " 50 to 59    :    0 ", " 60 and over :    0 ", "",
                         c.line, ""}));
  }
}

// The quotient here is 0 / 0, expected as Overflow and not as DivisionByZero. The heading and the
// first label and count, 20 bytes each, are written before it, and closing the channels after the
// error still brings them to the file.
TEST_F(ReportFile, NoCountedUserOverflowsAtTheFirstBarAfterFortyBytes) {
  testing::expectError(testing::raisedBy([&] { writeAgeReport(rt, AgeTally{}); }),
                       ErrorNumber::Overflow, sites::barQuotient);
  EXPECT_EQ(closedFile(), crlf + " Age Breakdown" + crlf + crlf + " 12 and under:    0 ");
}

}  // namespace
}  // namespace korvante
