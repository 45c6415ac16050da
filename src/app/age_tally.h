// The age rule: which records count, the age in whole years, its band, and the tally.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "app/user_record.h"

namespace korvante {

// Today's date, taken once at the start of the run.
struct TodayDate {
  std::int16_t year = 0;
  std::int16_t month = 0;
  std::int16_t day = 0;
  friend bool operator==(const TodayDate&, const TodayDate&) = default;
};

// One age band: the inclusive range of ages it counts, and its label in the report.
struct AgeBand {
  std::int16_t lowestAge = 0;
  std::int16_t highestAge = 0;
  std::string_view label;
};

inline constexpr std::int16_t minimumCountedAge = 7;

// Bands 1 to 8, at index 0 to 7.
inline constexpr std::array<AgeBand, 8> ageBands{{
    {7, 12, "12 and under"},
    {13, 17, "13 to 17"},
    {18, 24, "18 to 24"},
    {25, 29, "25 to 29"},
    {30, 39, "30 to 39"},
    {40, 49, "40 to 49"},
    {50, 59, "50 to 59"},
    {60, 32767, "60 and over"},
}};

struct AgeTally {
  std::array<std::int16_t, ageBands.size()> bandCounts{};  // band k at index k - 1
  std::int32_t ageSum = 0;
  std::int16_t countedUsers = 0;
  friend bool operator==(const AgeTally&, const AgeTally&) = default;
};

// The age in whole years on `today`, in wrapping 16-bit arithmetic; any field value is valid.
std::int16_t computeAge(const UserRecord& record, const TodayDate& today);

// The band number, 1 to 8, for an age of at least `minimumCountedAge`; a smaller age gives 1.
int bandForAge(std::int16_t age);

// Whether a record is counted, and if not, why.
enum class RecordStatus : std::uint8_t { Counted, Excluded, UnderMinimumAge };

// What the age rule makes of one record: its age on the day (also for a record not counted)
// and, for a counted record, its band 1 to 8 (0 otherwise).
struct RecordVerdict {
  RecordStatus status = RecordStatus::Excluded;
  std::int16_t age = 0;
  int band = 0;
  friend bool operator==(const RecordVerdict&, const RecordVerdict&) = default;
};

// The verdict of the age rule on one record; `tallyRecord` counts by it.
RecordVerdict judgeRecord(const UserRecord& record, const TodayDate& today);

// Adds the record to the tally when it is included and its age is at least
// `minimumCountedAge`; otherwise leaves the tally as it was.
void tallyRecord(AgeTally& tally, const UserRecord& record, const TodayDate& today);

}  // namespace korvante
