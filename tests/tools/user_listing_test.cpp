// The listing against the program's own run on the same file and date: the same records
// read, the same report or error, and verdicts that add up to the report's band counts.
#include "tools/user_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/age_statistics.h"
#include "app/user_record.h"
#include "runtime/start_up.h"
#include "support/fake_platform.h"
#include "tools/listing_text.h"
#include "tools/tool_files.h"
#include "tools/user_file_list.h"

namespace korvante::tools {
namespace {

using testing::FakePlatform;

constexpr LocalDate fifteenthOfMarch2024{2024, 3, 15};
constexpr std::size_t recordLength = static_cast<std::size_t>(userRecordLength);

std::vector<std::uint8_t> records(const std::vector<UserEntry>& users) {
  return userFileBytes(users);
}

// The name stays empty because the listing tests look only at the birth date and the inclusion
// word. The default word 1 is what a "yes" in a user list stores.
UserEntry born(std::int16_t year, std::uint8_t month, std::uint8_t day,
               std::uint16_t inclusion = 1) {
  return {"", year, month, day, inclusion};
}

// The band counts on the report's band lines, read from their fields.
std::array<int, 8> reportBandCounts(const std::string& report) {
  std::array<int, 8> counts{};
  std::size_t start = 0;
  for (int line = 1; line <= 11; ++line) {
    const std::size_t end = report.find("\r\n", start);
    if (end == std::string::npos) break;
    if (line >= 4) {
      std::string field = report.substr(start + 15, 6);
      // `std::stoi` skips leading spaces but stops at a percent sign, so both are removed first: "
      // 3" gives 3 and "%32767" gives 32767.
      field.erase(0, field.find_first_not_of(" %"));
      counts[static_cast<std::size_t>(line - 4)] = std::stoi(field);
    }
    start = end + 2;
  }
  return counts;
}

struct ListingCase {
  const char* name;
  std::vector<std::uint8_t> file;
  LocalDate today = fifteenthOfMarch2024;
};

// Appends the first `tail` bytes of one more record. Its inclusion word is 0x0101, with both bytes
// set, so a cut between them leaves a word that differs from the whole one and from zero. `tail`
// must not exceed the 370 bytes of a record.
std::vector<std::uint8_t> withTail(std::vector<std::uint8_t> file, std::size_t tail) {
  auto last = records({born(2000, 1, 1, 0x0101)});
  file.insert(file.end(), last.begin(), last.begin() + static_cast<std::ptrdiff_t>(tail));
  return file;
}

std::vector<ListingCase> listingCases() {
  std::vector<ListingCase> cases;
  // Every band boundary: the birthday yesterday, today and tomorrow for the ages on either
  // side of it.
  std::vector<UserEntry> boundaries;
  // The ages come in pairs around each limit, with three birthdays each, 48 records in all. For
  // age 7 the year is 2017: born on 14 or 15 March the user is 7 on the day of the listing, born
  // on 16 March still 6.
  for (const int age : {6, 7, 12, 13, 17, 18, 24, 25, 29, 30, 39, 40, 49, 50, 59, 60}) {
    for (const int day : {14, 15, 16}) {
      boundaries.push_back(
          born(static_cast<std::int16_t>(2024 - age), 3, static_cast<std::uint8_t>(day)));
    }
  }
  cases.push_back({"BandBoundaries", records(boundaries)});
  cases.push_back(
      {"ExcludedAndUnderSeven", records({born(1990, 1, 1, 0), born(1990, 1, 1, 0x0100),
                                         born(2020, 1, 1), born(2030, 1, 1), born(1990, 1, 1)})});
  // Ages are 16-bit numbers. 2024 - (-30743) is 32767, the largest that fits, while 2024 -
  // (-30744) is 32768 and wraps to -32768. The birthday in April adds the case where a year is
  // still to be taken off at that edge.
  cases.push_back(
      {"SixteenBitWrapYears",
       records({born(-30743, 1, 1), born(-30744, 1, 1), born(-30744, 4, 1), born(-30745, 1, 1),
                born(-32768, 1, 1), born(32767, 1, 1), born(1990, 1, 1)})});
  // Months and days are compared as stored, not checked against the calendar. Born in month 13 of
  // 2016, a user is 7 in March 2024: 8 by the years, less one because month 13 is still to come.
  cases.push_back({"OutOfRangeMonthsAndDays",
                   records({born(2017, 0, 1), born(2016, 13, 1), born(2016, 255, 255),
                            born(2017, 3, 0), born(2017, 3, 255), born(2000, 0, 0)})});
  // 184 to 186 lie around half a record, 350 to 352 around the two bytes of the inclusion word,
  // and 369 is one byte short of a whole record. One and two whole records before the tail put the
  // half at 1.5 and 2.5, where rounding half up and rounding half to even part ways.
  for (const std::size_t tail : {184u, 185u, 186u, 350u, 351u, 352u, 369u}) {
    for (const int whole : {1, 2}) {
      std::vector<UserEntry> users(static_cast<std::size_t>(whole), born(1990, 1, 1));
      cases.push_back({"PartialLastRecord", withTail(records(users), tail)});
    }
  }
  cases.push_back({"EmptyFile", {}});
  cases.push_back({"NoUserCounted", records({born(1990, 1, 1, 0), born(2020, 1, 1)})});
  cases.push_back({"OtherDay", records(boundaries), {2099, 12, 31}});
  // 12,123,974 is 32767 * 370 + 184, so the tail stays one byte below half a record. The zero
  // bytes give records with inclusion word 0, which are excluded; only record 32767, at index
  // 32766, counts, so the listing must reach the last whole record to agree.
  std::vector<std::uint8_t> largest(12123974, 0);
  const auto counted = records({born(1990, 1, 1)});
  std::copy(counted.begin(), counted.end(), largest.begin() + 32766 * 370);
  cases.push_back({"LargestCount", largest});
  // One byte more makes the tail 185 bytes, exactly half a record beyond 32767 whole ones.
  cases.push_back({"TooLarge", std::vector<std::uint8_t>(12123975, 0)});
  return cases;
}

TEST(UserListing, AgreesWithTheProgramsRunOnTheSameFileAndDate) {
  for (const ListingCase& c : listingCases()) {
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.file.size()) + " bytes");
    // Two separate fakes get the same bytes: the program itself runs on this one, and the listing
    // runs on `host` further down. Neither can then see what the other wrote.
    FakePlatform korvante;
    korvante.today = c.today;
    korvante.files[korvante.fullPathOf("userfile.dat")].data = c.file;
    startUp(korvante, runAgeStatistics);

    FakePlatform host;
    host.today = {1980, 1, 1};  // the listing's date is the one it is given
    host.files[host.fullPathOf("userfile.dat")].data = c.file;
    auto opened = openForReading(host, "userfile.dat");
    ASSERT_TRUE(opened.ok());
    const UserListing listing = listUserFile(host, std::move(opened.value), c.today);

    EXPECT_EQ(listing.readError, PlatformError::None);
    EXPECT_EQ(listing.errorReport, korvante.standardOutput);
    // A run that ends in an error may have made no report file; the listing shows that as an empty
    // report.
    const bool reported = korvante.files.contains(korvante.fullPathOf("AGESTATS.TXT"));
    EXPECT_EQ(listing.report, reported ? korvante.fileText("AGESTATS.TXT") : "");
    // The same records read, one row each.
    ASSERT_EQ(listing.records.size(), korvante.readRequests.size());
    std::array<int, 8> counted{};
    for (std::size_t index = 0; index < listing.records.size(); ++index) {
      const ListedRecord& row = listing.records[index];
      EXPECT_EQ(row.number, static_cast<std::int32_t>(index + 1));
      const std::size_t start = index * recordLength;
      // The last row may be cut short. In a file of 555 bytes the second row starts at 370 and
      // holds min(370, 185) = 185 bytes. The subtraction is unsigned, so it needs a row that
      // starts within the file.
      EXPECT_EQ(row.bytesInFile, std::min(recordLength, c.file.size() - start));
      // Bands count from 1 and the array from 0. A counted row with band 0 would turn into a huge
      // index, which `at` answers with an exception instead of a write outside the array.
      if (row.verdict.status == RecordStatus::Counted)
        ++counted.at(static_cast<std::size_t>(row.verdict.band - 1));
    }
    // With an error on standard output there is no table to compare with, and then no row may
    // claim to be counted.
    if (korvante.standardOutput.empty()) {
      EXPECT_EQ(counted, reportBandCounts(listing.report));
    } else {
      EXPECT_EQ(counted, (std::array<int, 8>{}));
    }
    // Nothing on the host was created, written or left open.
    EXPECT_EQ(host.files.size(), 1u);
    EXPECT_EQ(host.files.begin()->second.data, c.file);
    EXPECT_TRUE(host.openFiles == 0);
    // The one open is the test's own `openForReading`; the listing has to work with the file it
    // was handed.
    EXPECT_EQ(std::count_if(host.fileCallLog.begin(), host.fileCallLog.end(),
                            [](const std::string& call) { return call.starts_with("open "); }),
              1);
    for (const std::string& call : host.fileCallLog) {
      EXPECT_TRUE(call.starts_with("open ") || call.starts_with("read ") ||
                  call.starts_with("length ") || call.starts_with("close "))
          << call;
    }
  }
}

struct VerdictCase {
  UserEntry user;
  RecordStatus status;
  std::int16_t age;
  int band;
};

TEST(UserListing, RowsHoldTheFieldsAsStoredAndTheAgeRulesVerdict) {
  // Each row gives status, age and band. A birthday on the day itself counts as reached: 15 March
  // 1964 gives 60 and band 8, the next day 59 and band 7. Band 0 stands for records that are not
  // counted, yet an excluded record still shows its age, 33 here.
  const VerdictCase cases[] = {
      {born(2017, 3, 15), RecordStatus::Counted, 7, 1},
      {born(2017, 3, 16), RecordStatus::UnderMinimumAge, 6, 0},
      {born(2011, 3, 15), RecordStatus::Counted, 13, 2},
      {born(1964, 3, 16), RecordStatus::Counted, 59, 7},
      {born(1964, 3, 15), RecordStatus::Counted, 60, 8},
      {born(2016, 13, 1), RecordStatus::Counted, 7, 1},
      {born(2030, 1, 1), RecordStatus::UnderMinimumAge, -6, 0},
      {born(-30743, 1, 1), RecordStatus::Counted, 32767, 8},
      {born(-30744, 1, 1), RecordStatus::UnderMinimumAge, -32768, 0},
      {born(32767, 1, 1), RecordStatus::UnderMinimumAge, -30743, 0},
      {born(1990, 3, 16, 0), RecordStatus::Excluded, 33, 0},
      {born(1990, 3, 16, 0xFFFF), RecordStatus::Counted, 33, 5},
  };
  // The users go into the file in the order of the cases, so row `index` of the listing belongs to
  // case `index`.
  std::vector<UserEntry> users;
  for (const VerdictCase& c : cases) users.push_back(c.user);
  FakePlatform host;
  host.files[host.fullPathOf("userfile.dat")].data = userFileBytes(users);
  auto opened = openForReading(host, "userfile.dat");
  ASSERT_TRUE(opened.ok());
  const UserListing listing = listUserFile(host, std::move(opened.value), fifteenthOfMarch2024);
  ASSERT_EQ(listing.records.size(), std::size(cases));
  for (std::size_t index = 0; index < std::size(cases); ++index) {
    const VerdictCase& c = cases[index];
    const ListedRecord& row = listing.records[index];
    SCOPED_TRACE(index + 1);
    EXPECT_EQ(row.birthYear, c.user.birthYear);
    EXPECT_EQ(row.birthMonth, c.user.birthMonth);
    EXPECT_EQ(row.birthDay, c.user.birthDay);
    EXPECT_EQ(row.inclusionWord, c.user.inclusionWord);
    EXPECT_EQ(row.verdict, (RecordVerdict{c.status, c.age, c.band}));
  }
}

TEST(UserListing, ReadFailureIsReportedNotListed) {
  FakePlatform host;
  host.files[host.fullPathOf("userfile.dat")].data = userFileBytes({born(1990, 1, 1)});
  auto opened = openForReading(host, "userfile.dat");
  ASSERT_TRUE(opened.ok());
  // The calls after the open: the run's length, then its first read.
  host.failAtCall = host.fileCalls + 2;
  host.failWith = PlatformError::DeviceFailure;
  const UserListing listing = listUserFile(host, std::move(opened.value), fifteenthOfMarch2024);
  EXPECT_EQ(listing.readError, PlatformError::DeviceFailure);
  EXPECT_TRUE(host.openFiles == 0);
}

TEST(UserListing, ShowsEachRecordAsTheRunReadItWhenTheFileChangesUnderIt) {
  FakePlatform host;
  // Three records make 1110 bytes. The cut below leaves 2 * 370 + 185 = 925, and cutting again
  // before a later read changes nothing more.
  const auto file = userFileBytes({born(1990, 1, 1), born(1991, 1, 1), born(1992, 1, 1)});
  host.files[host.fullPathOf("userfile.dat")].data = file;
  auto opened = openForReading(host, "userfile.dat");
  ASSERT_TRUE(opened.ok());
  // Cut to two and a half records after the run measured three.
  host.beforeRead = [](std::vector<std::uint8_t>& data) { data.resize(2 * recordLength + 185); };
  const UserListing listing = listUserFile(host, std::move(opened.value), fifteenthOfMarch2024);
  // The number of records was settled by the length measured before the cut, so the third row
  // stays although only half of it is left.
  ASSERT_EQ(listing.records.size(), 3u);
  EXPECT_EQ(listing.records[0].bytesInFile, recordLength);
  EXPECT_EQ(listing.records[1].bytesInFile, recordLength);
  EXPECT_EQ(listing.records[2].bytesInFile, 185u);
  // The birth date lies in the half that is gone, which the run reads as zeros.
  EXPECT_EQ(listing.records[2].birthYear, 0);
  EXPECT_EQ(listing.records[1].birthYear, 1991);
}

TEST(CsvField, QuotesOnlyWhatNeedsIt) {
  // A comma, a quote, a CR or an LF brings the quotes, and a quote inside is doubled. A lone CR is
  // enough, while spaces and an empty field stay bare.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"under 7", "under 7"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"cr\r", "\"cr\r\""},
  };
  for (const auto& [text, field] : cases) EXPECT_EQ(csvField(text), field) << text;
}

}  // namespace
}  // namespace korvante::tools
