// One fixed-length record of the user file and the four fields the program reads from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvante {

inline constexpr std::int16_t userRecordLength = 370;

// Where the four fields stand in a record, counted from 0. The two words take two bytes each,
// low byte first; every other byte is never read.
inline constexpr std::size_t birthMonthOffset = 314;
inline constexpr std::size_t birthDayOffset = 315;
inline constexpr std::size_t birthYearOffset = 316;
inline constexpr std::size_t inclusionWordOffset = 350;

// The raw bytes of one record, exactly as read; the fields are decoded on access, byte by
// byte and low byte first, so a big-endian host reads the same values.
struct UserRecord {
  std::array<std::uint8_t, static_cast<std::size_t>(userRecordLength)> bytes{};

  // Month of birth as stored; no range is checked.
  std::uint8_t birthMonth() const;
  // Day of birth as stored; no range is checked.
  std::uint8_t birthDay() const;
  // Year of birth, signed.
  std::int16_t birthYear() const;
  // Zero excludes the record; any other value includes it.
  std::uint16_t inclusionWord() const;
};

// The four fields of a record, as a record is built from them.
struct UserFields {
  std::int16_t birthYear = 0;
  std::uint8_t birthMonth = 0;
  std::uint8_t birthDay = 0;
  std::uint16_t inclusionWord = 0;
};

// The record holding these fields where the program reads them, low byte first; every other
// byte is 0.
UserRecord encodeUserRecord(const UserFields& fields);

}  // namespace korvante
