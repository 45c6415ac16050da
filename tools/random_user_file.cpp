/*
 * Builds the bytes of a user file from a single stream of pseudo-random numbers. The order of
 * draws decides every byte: the filler first, then each whole record, then the partial one. Mixed
 * records take their fields from drawnUser and the rest from the filler, while raw ones draw each
 * byte. Adding, dropping or moving a draw therefore changes the file that a given seed stands for.
 */
#include "tools/random_user_file.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>

#include "app/user_record.h"
#include "tools/user_file_list.h"

namespace korvante::tools {
namespace {

constexpr auto recordLength = static_cast<std::size_t>(userRecordLength);

// A generator of our own, so a seed means the same file with any compiler and library.
class Draw {
 public:
  explicit Draw(std::uint32_t seed) : state_(seed & 0x7FFFFFFFu) {}
  // 0 to limit - 1.
  std::uint32_t below(std::uint32_t limit) {
    // Unsigned arithmetic wraps by definition, so each host gets the same 31-bit state. Seed 0
    // gives state 12345, and below(100) then returns 12345 >> 8, which is 48.
    state_ = (state_ * 1103515245u + 12345u) & 0x7FFFFFFFu;
    // The low bits of such a generator repeat after short periods, so they are dropped. The limit
    // must not be 0.
    return (state_ >> 8) % limit;
  }
  template <typename T>
  T pick(std::initializer_list<T> values) {
    return values.begin()[below(static_cast<std::uint32_t>(values.size()))];
  }
  std::uint8_t byte() { return static_cast<std::uint8_t>(below(256)); }

 private:
  std::uint32_t state_;
};

UserEntry drawnUser(Draw& draw) {
  UserEntry user;
  // Of 100 kinds, 80 are ordinary dates, 10 combine edge values and 10 take any bits at all. An
  // ordinary day runs to 31 in every month, so 31 February can occur.
  const std::uint32_t kind = draw.below(100);
  if (kind < 80) {
    user.birthYear = static_cast<std::int16_t>(1945 + draw.below(85));
    user.birthMonth = static_cast<std::uint8_t>(1 + draw.below(12));
    user.birthDay = static_cast<std::uint8_t>(1 + draw.below(31));
  } else if (kind < 90) {
    user.birthYear =
        draw.pick<std::int16_t>({-30743, -30744, -30745, -32768, 32767, -1, 0, 1980, 2099});
    // Drawn even when pick then takes another value, so this branch always uses the same number of
    // draws.
    const auto anyMonth = static_cast<std::uint8_t>(1 + draw.below(12));
    user.birthMonth = draw.pick<std::uint8_t>({0, 1, 12, 13, 255, anyMonth});
    user.birthDay = draw.pick<std::uint8_t>({0, 1, 31, 32, 255});
  } else {
    user.birthYear =
        static_cast<std::int16_t>(static_cast<std::int32_t>(draw.below(65536)) - 32768);
    user.birthMonth = draw.byte();
    user.birthDay = draw.byte();
  }
  const auto anyWord = static_cast<std::uint16_t>(1 + draw.below(65535));
  // About one user in four gets a zero word; the others get a non-zero one, as anyWord starts at
  // 1.
  user.inclusionWord = draw.below(4) == 0 ? std::uint16_t{0}
                                          : draw.pick<std::uint16_t>({1, 0x0100, 0xFFFF, anyWord});
  return user;
}

}  // namespace

std::vector<std::uint8_t> randomUserFileBytes(const RandomUserFile& file) {
  Draw draw(file.seed);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(recordLength * file.records + file.tail);
  // The bytes the program never reads are drawn once per file, which keeps large files quick.
  std::array<std::uint8_t, recordLength> filler{};
  for (auto& byte : filler) byte = draw.byte();
  const auto appendRecord = [&](std::size_t length) {
    if (file.raw) {
      for (std::size_t index = 0; index < length; ++index) bytes.push_back(draw.byte());
      return;
    }
    // A partial record is also drawn in full and cut only when appended.
    auto record = userRecordBytes(drawnUser(draw));
    // Only the four fields come from the drawn user; the rest is the filler.
    for (std::size_t index = 0; index < recordLength; ++index) {
      // Month, day and the two year bytes are covered by one range; the name is not a kept field,
      // so filler replaces it.
      const bool field = (index >= birthMonthOffset && index < birthYearOffset + 2) ||
                         (index >= inclusionWordOffset && index < inclusionWordOffset + 2);
      if (!field) record[index] = filler[index];
    }
    bytes.insert(bytes.end(), record.begin(), record.begin() + static_cast<std::ptrdiff_t>(length));
  };
  for (std::uint32_t record = 0; record < file.records; ++record) appendRecord(recordLength);
  // A tail of a full record or more is cut to one byte less, so it stays partial: with 370-byte
  // records, 500 gives 369.
  if (file.tail > 0) appendRecord(std::min<std::size_t>(file.tail, recordLength - 1));
  return bytes;
}

}  // namespace korvante::tools
