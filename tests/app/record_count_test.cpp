/*
 * Pins how a user file's length becomes a count of 370-byte records, and what is read back when
 * the file ends inside a record. Two tests hand bare lengths to the conversion, on both sides of
 * its rounding and range limits. The third goes through a channel in the order the steps need:
 * open, measure, count, then read the record whose number is that count.
 */
#include "app/record_count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "app/call_sites.h"
#include "app/user_record.h"
#include "runtime/channels.h"
#include "runtime/run_time.h"
#include "support/fake_platform.h"
#include "support/raised_error.h"

namespace korvante {
namespace {

TEST(RecordCount, RoundsThePartialRecordToNearestWithTiesToEven) {
  struct Case {
    std::int32_t fileLength;
    std::int16_t count;
  };
  // Halves go to the even count: 185 is 0.5 and gives 0, 555 is 1.5 and gives 2, 925 is 2.5 and
  // gives 2. At the top, 12123605 is 32766.5 and gives 32766, while 12123974 still rounds down to
  // 32767.
  const std::vector<Case> cases = {
      {0, 0},
      {184, 0},
      {185, 0},
      {186, 1},
      {369, 1},
      {370, 1},
      {554, 1},
      {555, 2},
      {556, 2},
      {925, 2},
      {1295, 4},
      {1665, 4},
      {2201, 6},
      {12123790, 32767},
      {12123606, 32767},
      {12123605, 32766},
      {12123974, 32767},
  };
  testing::FakePlatform fake;
  RunTime rt(fake);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileLength);
    EXPECT_EQ(recordCount(rt, c.fileLength), c.count);
  }
}

TEST(RecordCount, OverflowsWhereTheCountNoLongerFitsSixteenBits) {
  // 12123975 is 32767.5 records, and the tie goes to the even 32768, one more than a signed
  // sixteen-bit count holds.
  for (const std::int32_t fileLength :
       {std::int32_t{12123975}, std::int32_t{12124344}, std::numeric_limits<std::int32_t>::max()}) {
    SCOPED_TRACE(fileLength);
    testing::FakePlatform fake;
    RunTime rt(fake);
    testing::expectError(testing::raisedBy([&] { recordCount(rt, fileLength); }),
                         ErrorNumber::Overflow, sites::recordCountToInteger);
  }
}

// The channel delivers a trailing partial record with its missing bytes as zero, so which
// fields come from the file follows from the record count alone.
TEST(RecordCount, TrailingPartialRecordIsReadWithItsMissingBytesAsZero) {
  struct Case {
    std::size_t fileLength;
    std::int16_t count;
    std::uint8_t birthMonth;
    std::int16_t birthYear;
    std::uint16_t inclusionWord;
  };
  // Every byte of the file is 0xAB but the last record's inclusion low byte, 0x01.
  const std::vector<Case> cases = {
      {186, 1, 0x00, 0, 0x0000},
      {370 + 317, 2, 0xAB, 0x00AB, 0x0000},
      {370 * 5 + 351, 6, 0xAB, static_cast<std::int16_t>(0xABAB), 0x0001},
      {370 * 5 + 352, 6, 0xAB, static_cast<std::int16_t>(0xABAB), 0xAB01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileLength);
    testing::FakePlatform fake;
    std::vector<std::uint8_t> data(c.fileLength, 0xAB);
    // Needs a count of at least 1. For 687 bytes the count is 2, so the last record starts at 370
    // and has 317 bytes, which cuts the year after its low byte.
    const std::size_t lastRecord = (static_cast<std::size_t>(c.count) - 1) * 370;
    if (lastRecord + 350 < data.size()) data[lastRecord + 350] = 0x01;
    fake.files[fake.fullPathOf("userfile.dat")].data = data;
    RunTime rt(fake);
    openForRandom(rt, sites::openUserFile, "userfile.dat", 9, userRecordLength);
    const std::int16_t count = recordCount(rt, fileLength(rt, sites::measureUserFile, 9));
    ASSERT_EQ(count, c.count);
    UserRecord record;
    readRecord(rt, sites::readUserRecord, 9, count, record.bytes);
    EXPECT_EQ(record.birthMonth(), c.birthMonth);
    EXPECT_EQ(record.birthYear(), c.birthYear);
    EXPECT_EQ(record.inclusionWord(), c.inclusionWord);
    closeAllChannels(rt);
  }
}

}  // namespace
}  // namespace korvante
