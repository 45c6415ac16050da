#include "app/age_tally.h"

#include <cstddef>

namespace korvante {
namespace {

// The age and the counters are 16-bit values that wrap without an overflow check, so a stored
// year far from today gives a wrapped age, never an error; the arithmetic runs in unsigned
// types so that C++ never meets a signed overflow.
std::int16_t add16(std::int16_t a, std::int16_t b) {
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(static_cast<std::uint16_t>(a) + static_cast<std::uint16_t>(b)));
}

std::int16_t subtract16(std::int16_t a, std::int16_t b) {
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(static_cast<std::uint16_t>(a) - static_cast<std::uint16_t>(b)));
}

// The sum of ages wraps in 32 bits; the age joins it widened with its sign.
std::int32_t add32(std::int32_t sum, std::int16_t age) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) +
                                   static_cast<std::uint32_t>(static_cast<std::int32_t>(age)));
}

}  // namespace

std::int16_t computeAge(const UserRecord& record, const TodayDate& today) {
  std::int16_t age = subtract16(subtract16(today.year, record.birthYear()), 1);
  // Plain comparisons of the stored bytes: a month of 0 is earlier than any month, one of 13
  // or more never is, and a day of 0 has always passed within the month.
  if (record.birthMonth() < today.month) age = add16(age, 1);
  if (record.birthMonth() == today.month && record.birthDay() <= today.day) age = add16(age, 1);
  return age;
}

int bandForAge(std::int16_t age) {
  for (std::size_t index = 0; index + 1 < ageBands.size(); ++index) {
    if (age <= ageBands[index].highestAge) return static_cast<int>(index) + 1;
  }
  return static_cast<int>(ageBands.size());
}

RecordVerdict judgeRecord(const UserRecord& record, const TodayDate& today) {
  const std::int16_t age = computeAge(record, today);
  if (record.inclusionWord() == 0) return {RecordStatus::Excluded, age, 0};
  if (age < minimumCountedAge) return {RecordStatus::UnderMinimumAge, age, 0};
  return {RecordStatus::Counted, age, bandForAge(age)};
}

void tallyRecord(AgeTally& tally, const UserRecord& record, const TodayDate& today) {
  const RecordVerdict verdict = judgeRecord(record, today);
  if (verdict.status != RecordStatus::Counted) return;
  std::int16_t& bandCount = tally.bandCounts[static_cast<std::size_t>(verdict.band - 1)];
  bandCount = add16(bandCount, 1);
  tally.ageSum = add32(tally.ageSum, verdict.age);
  tally.countedUsers = add16(tally.countedUsers, 1);
}

}  // namespace korvante
