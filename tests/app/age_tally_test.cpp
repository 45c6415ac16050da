/*
 * Checks how one user record turns into an age and how that age enters the tally. Records are
 * built by encoding chosen fields, so the tests pass through the same byte layout that the
 * accessors read. computeAge is checked against fixed tables; tallyRecord is checked by comparing
 * the whole AgeTally, so a change to a field that should stay as it was fails too. The last test
 * takes its ages from computeAge and therefore relies on the tables for their correctness.
 */
#include "app/age_tally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace korvante {
namespace {

constexpr TodayDate fifteenthOfMarch2024{2024, 3, 15};

// The inclusion word defaults to 1, so a record counts unless its age or an explicit 0 keeps it
// out.
UserRecord makeRecord(std::int16_t birthYear, std::uint8_t birthMonth, std::uint8_t birthDay,
                      std::uint16_t inclusionWord = 1) {
  return encodeUserRecord({birthYear, birthMonth, birthDay, inclusionWord});
}

// The tally after one counted record of that age in that band (1 to 8).
AgeTally tallyOfOne(int band, std::int16_t age) {
  AgeTally tally;
  // Band 0 must not come here: band - 1 would convert to the largest size_t and at() would throw.
  // The table test handles it apart.
  tally.bandCounts.at(static_cast<std::size_t>(band - 1)) = 1;
  tally.ageSum = age;
  tally.countedUsers = 1;
  return tally;
}

// The age is expected even where band is 0, since computeAge must answer for records that the
// tally leaves out.
struct AgeCase {
  std::int16_t birthYear;
  std::uint8_t birthMonth;
  std::uint8_t birthDay;
  std::int16_t age;
  int band;  // 0: not counted
};

TEST(TallyRecord, AgesAndBandsOnTheFifteenthOfMarch2024) {
  // The age is the difference of the years, less 1 while the stored month and day are still ahead
  // of today's. Born 2017-3-16: 7 - 1 = 6, below the lowest band. Month 255 simply compares as
  // later: 2024 - 2016 - 1 = 7. Both steps wrap in 16 bits: year -30744 gives 32768, which is
  // -32768 in January but 32767 in April, after the 1 is taken off.
  const std::vector<AgeCase> cases = {
      // The birthday today, tomorrow, and stored values outside the calendar.
      {2017, 3, 15, 7, 1},
      {2017, 3, 16, 6, 0},
      {2011, 3, 16, 12, 1},
      {2011, 3, 15, 13, 2},
      {1964, 3, 16, 59, 7},
      {1964, 3, 15, 60, 8},
      {2017, 0, 1, 7, 1},
      {2016, 13, 1, 7, 1},
      {2016, 255, 255, 7, 1},
      {2017, 3, 0, 7, 1},
      {2017, 3, 255, 6, 0},
      {2018, 2, 28, 6, 0},
      {2024, 3, 15, 0, 0},
      {2030, 1, 1, -6, 0},
      // Wrapping at the ends of the 16-bit range.
      {-30743, 1, 1, 32767, 8},
      {-30744, 1, 1, -32768, 0},
      {-30744, 4, 1, 32767, 8},
      {-30745, 4, 1, -32768, 0},
      {-32768, 1, 1, -30744, 0},
      {32767, 1, 1, -30743, 0},
      // Every band boundary, on both sides.
      {2012, 3, 15, 12, 1},
      {2007, 3, 15, 17, 2},
      {2006, 3, 15, 18, 3},
      {2000, 3, 15, 24, 3},
      {1999, 3, 15, 25, 4},
      {1995, 3, 15, 29, 4},
      {1994, 3, 15, 30, 5},
      {1985, 3, 15, 39, 5},
      {1984, 3, 15, 40, 6},
      {1975, 3, 15, 49, 6},
      {1974, 3, 15, 50, 7},
      {1965, 3, 15, 59, 7},
      {1900, 3, 15, 124, 8},
  };
  for (const AgeCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "born " << c.birthYear << "-" << int{c.birthMonth} << "-" << int{c.birthDay});
    const UserRecord record = makeRecord(c.birthYear, c.birthMonth, c.birthDay);
    EXPECT_EQ(computeAge(record, fifteenthOfMarch2024), c.age);
    AgeTally tally;
    tallyRecord(tally, record, fifteenthOfMarch2024);
    EXPECT_EQ(tally, c.band == 0 ? AgeTally{} : tallyOfOne(c.band, c.age));
  }
}

TEST(TallyRecord, OnlyAnInclusionWordOfZeroExcludes) {
  AgeTally before;
  // Distinct counts that are not zero show a reset or a raise of the wrong band.
  before.bandCounts = {1, 2, 3, 4, 5, 6, 7, 8};
  before.ageSum = 1234;
  before.countedUsers = 36;

  AgeTally tally = before;
  // At 33 this user would fall in band 5, so nothing but the word can keep the record out.
  tallyRecord(tally, makeRecord(1990, 3, 16, 0x0000), fifteenthOfMarch2024);
  EXPECT_EQ(tally, before);

  // 0x0100 has a low byte of 0 and 0x8000 only its top bit set; a check of one byte, or for a
  // value above 0 as a signed number, would miss one of them.
  for (const std::uint16_t word : std::array<std::uint16_t, 4>{0x0001, 0x0100, 0x8000, 0xFFFF}) {
    SCOPED_TRACE(word);
    tally = before;
    tallyRecord(tally, makeRecord(1990, 3, 16, word), fifteenthOfMarch2024);
    AgeTally expected = before;
    // Index 4 is band 5, which goes from 5 to 6.
    expected.bandCounts[4] = 6;
    expected.ageSum = 1234 + 33;
    expected.countedUsers = 37;
    EXPECT_EQ(tally, expected);
  }
}

TEST(TallyRecord, AccumulatesTheRecordsOfARun) {
  const TodayDate today{2024, 3, 15};
  AgeTally tally;
  tallyRecord(tally, makeRecord(1980, 5, 5, 0), today);  // skipped
  tallyRecord(tally, makeRecord(1990, 3, 16), today);    // 33, band 5
  tallyRecord(tally, makeRecord(2012, 1, 9), today);     // 12, band 1
  tallyRecord(tally, makeRecord(2020, 1, 1), today);     // 4, too young
  tallyRecord(tally, makeRecord(1950, 12, 31), today);   // 73, band 8
  AgeTally expected;
  expected.bandCounts = {1, 0, 0, 0, 1, 0, 0, 1};
  expected.ageSum = 33 + 12 + 73;
  expected.countedUsers = 3;
  EXPECT_EQ(tally, expected);
}

TEST(TallyRecord, CountersAndSumWrapWithoutAnError) {
  AgeTally tally;
  tally.bandCounts[7] = std::numeric_limits<std::int16_t>::max();
  // Adding 32767 to the maximum less 10 passes the top by 32757, and the first step past it lands
  // on the minimum: minimum + 32767 - 11.
  tally.ageSum = std::numeric_limits<std::int32_t>::max() - 10;
  tally.countedUsers = std::numeric_limits<std::int16_t>::max();
  tallyRecord(tally, makeRecord(-30743, 1, 1), fifteenthOfMarch2024);  // age 32767
  AgeTally expected;
  expected.bandCounts[7] = std::numeric_limits<std::int16_t>::min();
  expected.ageSum = std::numeric_limits<std::int32_t>::min() + 32767 - 11;
  expected.countedUsers = std::numeric_limits<std::int16_t>::min();
  EXPECT_EQ(tally, expected);
}

// Any date that the clock or a test may hand in is valid input, however far from a calendar.
TEST(ComputeAge, WrapsForEveryYearAtTheEndsOfTheRange) {
  struct Case {
    TodayDate today;
    std::int16_t birthYear;
    std::uint8_t birthMonth;
    std::uint8_t birthDay;
    std::int16_t age;
  };
  // Years -32768 and 32767 differ by -65535, which wraps to 1. Today's month of -1 lies before a
  // stored 0 and costs a year; taken as a byte it would be 255 and cost none.
  const std::vector<Case> cases = {
      {{-32768, 1, 1}, 32767, 1, 1, 1},
      {{-32768, 1, 1}, 32767, 2, 1, 0},
      {{32767, 12, 31}, -32768, 12, 31, -1},
      {{32767, 12, 31}, -32768, 1, 1, -1},
      {{0, 0, 0}, 0, 0, 0, 0},
      {{0, -1, -1}, 0, 0, 0, -1},
      {{1980, 255, 255}, 1980, 255, 255, 0},
      {{2099, 12, 31}, 1980, 12, 31, 119},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "today " << c.today.year << "-" << c.today.month << "-"
                                      << c.today.day << ", born " << c.birthYear);
    EXPECT_EQ(computeAge(makeRecord(c.birthYear, c.birthMonth, c.birthDay), c.today), c.age);
  }
}

// Over every stored year: a record counts exactly when its age is at least 7, and then adds 1
// to the one band whose range holds the age, 1 to the users and the age to the sum.
TEST(TallyRecord, ACountedRecordRaisesExactlyOneBandForEveryStoredYear) {
  // The counter is an int because a 16-bit one could never pass the maximum and end the loop.
  for (int year = std::numeric_limits<std::int16_t>::min();
       year <= std::numeric_limits<std::int16_t>::max(); ++year) {
    // The 15th has its birthday today, the 16th tomorrow, so each year is tried with and without
    // the year taken off.
    for (const auto& [month, day] : {std::pair{3, 15}, std::pair{3, 16}}) {
      const UserRecord record =
          makeRecord(static_cast<std::int16_t>(year), static_cast<std::uint8_t>(month),
                     static_cast<std::uint8_t>(day));
      const std::int16_t age = computeAge(record, fifteenthOfMarch2024);
      AgeTally tally;
      tallyRecord(tally, record, fifteenthOfMarch2024);
      AgeTally expected;
      if (age >= 7) {
        // The search goes on after a match, so ranges that overlapped would show up as two raised
        // bands in the expectation.
        for (std::size_t index = 0; index < ageBands.size(); ++index) {
          if (ageBands[index].lowestAge <= age && age <= ageBands[index].highestAge) {
            expected.bandCounts[index] = 1;
          }
        }
        expected.ageSum = age;
        expected.countedUsers = 1;
      }
      // An assertion that stops at the first mismatch keeps one fault from printing thousands of
      // failures.
      ASSERT_EQ(tally, expected) << "birthYear " << year << ", day " << day << ", age " << age;
    }
  }
}

}  // namespace
}  // namespace korvante
