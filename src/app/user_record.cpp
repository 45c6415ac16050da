/*
 * Converts between a record's raw bytes and its four fields; the encoder and the accessors share
 * offsets and byte order, so what one stores the other reads back unchanged.
 */
#include "app/user_record.h"

namespace korvante {
namespace {

std::uint16_t littleEndianWord(const UserRecord& record, std::size_t offset) {
  // Both bytes widen to int before the shift, so the high one is kept: 0xC6 then 0x07 gives
  // 0x07C6, 1990.
  return static_cast<std::uint16_t>(record.bytes[offset] | (record.bytes[offset + 1] << 8));
}

void putLittleEndianWord(UserRecord& record, std::size_t offset, std::uint16_t word) {
  record.bytes[offset] = static_cast<std::uint8_t>(word & 0xFF);
  record.bytes[offset + 1] = static_cast<std::uint8_t>(word >> 8);
}

}  // namespace

UserRecord encodeUserRecord(const UserFields& fields) {
  UserRecord record;
  record.bytes[birthMonthOffset] = fields.birthMonth;
  record.bytes[birthDayOffset] = fields.birthDay;
  // The cast keeps the bits, so a negative year survives the round trip.
  putLittleEndianWord(record, birthYearOffset, static_cast<std::uint16_t>(fields.birthYear));
  putLittleEndianWord(record, inclusionWordOffset, fields.inclusionWord);
  return record;
}

std::uint8_t UserRecord::birthMonth() const {
  return bytes[birthMonthOffset];
}

std::uint8_t UserRecord::birthDay() const {
  return bytes[birthDayOffset];
}

std::int16_t UserRecord::birthYear() const {
  // The conversion to the signed width is two's complement, so 0xFFFF reads as -1.
  return static_cast<std::int16_t>(littleEndianWord(*this, birthYearOffset));
}

std::uint16_t UserRecord::inclusionWord() const {
  return littleEndianWord(*this, inclusionWordOffset);
}

}  // namespace korvante
