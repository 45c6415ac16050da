// The whole program run again and again on the fake platform with the memory gone from the
// 1st, then the 2nd, then the 3rd ... allocation of the run on, until a run no longer
// reaches that allocation. Every run must end in one located report, "Out of memory" (or
// "Out of string space" where a text service asked), at the program's call that was in
// progress when the memory went; leave in "AGESTATS.TXT" what the run got to; never change
// "userfile.dat" and leave no file handle open. The ends themselves run without memory.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <utility>

#include "app/age_statistics.h"
#include "app/call_sites.h"
#include "app/fault_run_users.h"
#include "runtime/run_time.h"
#include "runtime/start_up.h"
#include "support/fake_platform.h"
#include "support/raised_error.h"

namespace korvante {
namespace {

// The allocations of the run: counted, and failing from `failFrom` on while armed. The
// location of the program's call in progress is noted for each, for the expected report.
struct RunAllocations {
  bool armed = false;
  int count = 0;
  int failFrom = 0;  // 0: none fails
  const RunTime* run = nullptr;
  std::array<ErrorLocation, 8192> locations{};
};
RunAllocations allocations;

void* allocate(std::size_t size) {
  for (;;) {
    bool fail = false;
    if (allocations.armed) {
      const int number = ++allocations.count;
      if (allocations.run != nullptr &&
          static_cast<std::size_t>(number) < allocations.locations.size()) {
        allocations.locations[static_cast<std::size_t>(number)] =
            allocations.run->callLocation.location();
      }
      fail = allocations.failFrom != 0 && number >= allocations.failFrom;
    }
    if (!fail) {
      if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    }
    // As the library's own allocation does: the new-handler decides, else the failure.
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

const std::string userFilePath = "/WORK/userfile.dat";
const std::string reportPath = "/WORK/AGESTATS.TXT";
const std::string oldReport(600, 'o');

// The calls of text services, where a text that finds no memory is out of string space.
const std::set<std::uint16_t> textServiceCalls{
    sites::readDateText.offset, sites::cutYear.offset,   sites::cutMonth.offset,
    sites::cutDay.offset,       sites::barRepeat.offset,
};

class MemoryFaults : public ::testing::Test {
 protected:
  // One run with the memory gone from allocation `failFrom` on (0: never).
  int run(testing::FakePlatform& fake, int failFrom) {
    fake.today = {2024, 3, 15};
    fake.files[userFilePath].data.assign(userFile.begin(), userFile.end());
    fake.files[reportPath].data.assign(oldReport.begin(), oldReport.end());
    fake.environmentBlock = {"PATH=/bin", "TZ=UTC0"};
    // The fake platform's own records are the test's memory, not the run's.
    fake.ownRecords = [was = false](bool begin) mutable {
      if (begin)
        was = std::exchange(allocations.armed, false);
      else
        allocations.armed = was;
    };
    allocations.count = 0;
    allocations.failFrom = failFrom;
    allocations.run = nullptr;
    allocations.armed = true;
    const int exitCode = startUp(fake, [](RunTime& rt) {
      allocations.run = &rt;
      runAgeStatistics(rt);
    });
    allocations.armed = false;
    allocations.run = nullptr;
    return exitCode;
  }

  const std::string userFile = testing::faultRunUserFile();
};

TEST_F(MemoryFaults, EveryAllocationThatFailsEndsInItsReport) {
  testing::FakePlatform clean;
  ASSERT_EQ(run(clean, 0), 0);
  ASSERT_EQ(clean.standardOutput, "");
  const std::string fullReport = clean.fileText("AGESTATS.TXT");
  const int cleanCount = allocations.count;
  ASSERT_GT(cleanCount, 0);
  ASSERT_LT(static_cast<std::size_t>(cleanCount), allocations.locations.size());
  const auto cleanLocations = allocations.locations;

  for (int n = 1; n <= cleanCount + 1; ++n) {
    testing::FakePlatform fake;
    const int exitCode = run(fake, n);
    const std::string context = "memory gone from allocation " + std::to_string(n);
    EXPECT_EQ(exitCode, 0) << context;
    EXPECT_TRUE(fake.openFiles == 0) << context;
    EXPECT_EQ(fake.fileText("userfile.dat"), userFile) << context;
    const std::string report = fake.fileText("AGESTATS.TXT");
    EXPECT_TRUE(report == oldReport || report == fullReport.substr(0, report.size()))
        << context << ": " << report;
    if (n > cleanCount) {
      EXPECT_EQ(fake.standardOutput, "") << context;
      EXPECT_EQ(report, fullReport) << context;
      continue;
    }
    const ErrorLocation at = cleanLocations[static_cast<std::size_t>(n)];
    const std::string text =
        textServiceCalls.contains(at.offset) ? "Out of string space" : "Out of memory";
    EXPECT_EQ(fake.standardOutput,
              "\r\n" + text + " in module KORVANTE at address " + formatLocation(at) + "\r\n")
        << context;
  }
}

}  // namespace
}  // namespace korvante

// The replaced allocation of this test program; every other test runs through it unarmed.
void* operator new(std::size_t size) {
  return korvante::allocate(size);
}
void* operator new[](std::size_t size) {
  return korvante::allocate(size);
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
