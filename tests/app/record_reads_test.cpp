// The whole run on the fake platform asks for each record once, at its own position and with
// its whole length, whatever length the last part of the user file has.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "app/age_statistics.h"
#include "runtime/start_up.h"
#include "support/fake_platform.h"

namespace korvante {
namespace {

using testing::FakePlatform;

TEST(RecordReads, OneReadPerRecordForEveryTailLength) {
  for (const std::size_t wholeRecords : {0u, 1u, 3u}) {
    for (std::size_t tail = 0; tail < 370; ++tail) {
      const std::size_t length = wholeRecords * 370 + tail;
      SCOPED_TRACE(length);
      FakePlatform fake;
      fake.files[fake.fullPathOf("userfile.dat")].data.assign(length, 0);
      ASSERT_EQ(startUp(fake, runAgeStatistics), 0);
      // A tail past half a record is a record of its own; exactly half goes to the even count.
      const bool tailCounts = tail > 185 || (tail == 185 && wholeRecords % 2 == 1);
      const std::size_t records = wholeRecords + (tailCounts ? 1 : 0);
      std::vector<FakePlatform::ReadRequest> expected;
      for (std::size_t r = 0; r < records; ++r) expected.push_back({r * 370, 370});
      EXPECT_EQ(fake.readRequests, expected);
      std::size_t readCalls = 0;
      for (const std::string& call : fake.fileCallLog) {
        if (call.starts_with("read ")) ++readCalls;
      }
      EXPECT_EQ(readCalls, records);
    }
  }
}

}  // namespace
}  // namespace korvante
