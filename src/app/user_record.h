// One fixed-length record of the user file and the four fields the program reads from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvante {

inline constexpr std::int16_t userRecordLength = 370;

// The raw bytes of one record, exactly as read; the fields are decoded on access, byte by
// byte and low byte first, so a big-endian host reads the same values.
struct UserRecord {
  std::array<std::uint8_t, static_cast<std::size_t>(userRecordLength)> bytes{};

  // Month of birth as stored (byte 314); no range is checked.
  std::uint8_t birthMonth() const;
  // Day of birth as stored (byte 315); no range is checked.
  std::uint8_t birthDay() const;
  // Year of birth, signed (bytes 316 and 317).
  std::int16_t birthYear() const;
  // Zero excludes the record; any other value includes it (bytes 350 and 351).
  std::uint16_t inclusionWord() const;
};

}  // namespace korvante
