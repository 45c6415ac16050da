/*
 * Pins the byte layout of a 370-byte user record from both directions. The first test sets raw
 * bytes and reads them through the accessors; the second encodes fields and compares every byte.
 * Together they keep reader and encoder from agreeing on a wrong offset.
 */
#include "app/user_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvante {
namespace {

struct FieldCase {
  std::string name;
  std::uint8_t background;  // every byte not listed below
  std::vector<std::pair<std::size_t, std::uint8_t>> bytes;
  std::uint8_t birthMonth;
  std::uint8_t birthDay;
  std::int16_t birthYear;
  std::uint16_t inclusionWord;
};

TEST(UserRecord, FieldsAreReadFromTheirBytesLowByteFirst) {
  // Low byte first, 0xC6 and 0x07 make 0x07C6, or 1990. The year is signed and the inclusion word
  // is not: bytes FF FF read as -1 in one and 0xFFFF in the other.
  const std::vector<FieldCase> cases = {
      {"all zero", 0x00, {}, 0, 0, 0, 0},
      {"a plain record",
       0x00,
       {{314, 3}, {315, 16}, {316, 0xC6}, {317, 0x07}, {350, 1}},
       3,
       16,
       1990,
       1},
      {"unused bytes are never looked at",
       0xA5,
       {{314, 12}, {315, 31}, {316, 0xE8}, {317, 0x07}, {350, 0}, {351, 0}},
       12,
       31,
       2024,
       0},
      {"bytes FF FF read as -1", 0x00, {{316, 0xFF}, {317, 0xFF}}, 0, 0, -1, 0},
      {"the lowest year", 0x00, {{316, 0x00}, {317, 0x80}}, 0, 0, -32768, 0},
      {"the highest year", 0x00, {{316, 0xFF}, {317, 0x7F}}, 0, 0, 32767, 0},
      {"inclusion word 0x0100", 0x00, {{350, 0x00}, {351, 0x01}}, 0, 0, 0, 0x0100},
      {"every byte FF", 0xFF, {}, 255, 255, -1, 0xFFFF},
      {"neighbours of the fields stay out",
       0x00,
       {{313, 0x11}, {318, 0x22}, {349, 0x33}, {352, 0x44}, {369, 0x55}},
       0,
       0,
       0,
       0},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    UserRecord record;
    // The fill must come first, or it would wipe out the listed bytes.
    record.bytes.fill(c.background);
    for (const auto& [offset, value] : c.bytes) record.bytes.at(offset) = value;
    EXPECT_EQ(record.birthMonth(), c.birthMonth);
    EXPECT_EQ(record.birthDay(), c.birthDay);
    EXPECT_EQ(record.birthYear(), c.birthYear);
    EXPECT_EQ(record.inclusionWord(), c.inclusionWord);
  }
}

TEST(UserRecord, EncodingPutsTheFieldsLowByteFirstAndZerosElsewhere) {
  // As 16 bits -2 is 0xFFFE, so FE goes to 316 and FF to 317.
  const UserRecord record = encodeUserRecord({-2, 12, 31, 0x0100});
  std::array<std::uint8_t, 370> expected{};
  expected[314] = 12;
  expected[315] = 31;
  expected[316] = 0xFE;
  expected[317] = 0xFF;
  expected[350] = 0x00;
  expected[351] = 0x01;
  EXPECT_EQ(record.bytes, expected);
  EXPECT_EQ(record.birthYear(), -2);
  EXPECT_EQ(record.inclusionWord(), 0x0100);
}

}  // namespace
}  // namespace korvante
