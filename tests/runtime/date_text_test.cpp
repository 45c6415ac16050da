/*
 * Checks the month-day-year text that systemDateText builds from the platform's clock. Dates are
 * planted in a fake platform, a RunTime is built over it, and the text is compared; the last test
 * cuts the text into parts and passes them through textToNumber, tying the layout to its readers.
 */
#include "runtime/date_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/conversions.h"
#include "runtime/run_time.h"
#include "runtime/text.h"
#include "support/fake_platform.h"

namespace korvante {
namespace {

constexpr CallSite site{0x0012};

TEST(SystemDateText, MonthDayAndFourDigitYear) {
  struct Case {
    LocalDate date;
    std::string expected;
  };
  // The year comes out modulo 10000 and never negative, padded to four places: 12024 gives 2024,
  // 999 gives 0999 and -1 gives 9999, where a plain % would leave -1.
  const std::vector<Case> cases = {
      {{2024, 3, 5}, "03-05-2024"},
      {{2099, 12, 31}, "12-31-2099"},
      {{1999, 12, 31}, "12-31-1999"},
      {{2000, 1, 1}, "01-01-2000"},
      {{1980, 1, 1}, "01-01-1980"},
      {{2009, 10, 9}, "10-09-2009"},
      // Years outside 1980 to 2099, which a clock may still give: ten characters all the
      // same, with the year's last four digits.
      {{2100, 1, 1}, "01-01-2100"},
      {{1900, 6, 15}, "06-15-1900"},
      {{12024, 3, 5}, "03-05-2024"},
      {{999, 3, 5}, "03-05-0999"},
      {{-1, 3, 5}, "03-05-9999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    testing::FakePlatform platform;
    platform.today = c.date;
    RunTime rt(platform);
    EXPECT_EQ(systemDateText(rt, site), c.expected);
  }
}

TEST(SystemDateText, EveryCallReadsTheClockAnew) {
  testing::FakePlatform platform;
  RunTime rt(platform);
  platform.today = {2023, 12, 31};
  EXPECT_EQ(systemDateText(rt, site), "12-31-2023");
  // The date changes after the RunTime exists and has already answered once, so a date cached at
  // either moment would fail here.
  platform.today = {2024, 1, 1};
  EXPECT_EQ(systemDateText(rt, site), "01-01-2024");
}

// The run takes today's date apart by cutting the text and reading each part as a number.
TEST(SystemDateText, ItsPartsReadAsYearMonthAndDay) {
  struct Case {
    LocalDate date;
    double year, month, day;
  };
  const std::vector<Case> cases = {
      {{2024, 3, 5}, 2024, 3, 5},
      {{2099, 12, 31}, 2099, 12, 31},
      {{1980, 1, 1}, 1980, 1, 1},
  };
  for (const auto& c : cases) {
    testing::FakePlatform platform;
    platform.today = c.date;
    RunTime rt(platform);
    const Text date = systemDateText(rt, site);
    // Positions count from 1: in "03-05-2024" the day starts at 4, just past the first hyphen. The
    // leading zero does not matter, as "03" reads as 3.
    EXPECT_EQ(textToNumber(rt, site, takeRight(rt, site, date, 4)), c.year) << date;
    EXPECT_EQ(textToNumber(rt, site, takeLeft(rt, site, date, 2)), c.month) << date;
    EXPECT_EQ(textToNumber(rt, site, takeMiddle(rt, site, date, 4, 2)), c.day) << date;
  }
}

}  // namespace
}  // namespace korvante
