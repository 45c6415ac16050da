#include "runtime/date_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/run_time.h"
#include "support/fake_platform.h"

namespace korvante {
namespace {

constexpr CallSite site{0x0012};

TEST(SystemDateText, MonthDayAndFourDigitYear) {
  struct Case {
    LocalDate date;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{2024, 3, 5}, "03-05-2024"},
      {{2099, 12, 31}, "12-31-2099"},
      {{1999, 12, 31}, "12-31-1999"},
      {{2000, 1, 1}, "01-01-2000"},
      {{1980, 1, 1}, "01-01-1980"},
      {{2009, 10, 9}, "10-09-2009"},
      // Years the old date service never gave: still ten characters, the last four digits.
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
  platform.today = {2024, 1, 1};
  EXPECT_EQ(systemDateText(rt, site), "01-01-2024");
}

}  // namespace
}  // namespace korvante
