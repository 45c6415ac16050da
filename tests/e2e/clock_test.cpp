// End-to-end runs of the built korvante on days from 1980 to 2099, the clock set from outside
// the program by libfaketime: preloaded into the program, or into the emulator that runs it in
// a cross build (qemu-user asks the host's clock for the program). The report shows which local
// date the run took, to the day.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/expected_report.h"
#include "support/posix/faketime_entries.h"
#include "support/run_binary.h"
#include "support/scratch_directory.h"
#include "tools/user_file_list.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace korvante {
namespace {

using testing::Date;
using testing::RunOptions;
using testing::RunResult;
using testing::ScratchDirectory;
using tools::UserEntry;

// The first of the places where libfaketime may be installed that holds it, or "".
std::string installedLibfaketime() {
  const std::string places = KORVANTE_LIBFAKETIME_PLACES;
  for (std::size_t start = 0; start < places.size();) {
    const std::size_t end = std::min(places.find(':', start), places.size());
    const std::string place = places.substr(start, end - start);
    std::error_code ignored;
    if (!place.empty() && std::filesystem::exists(place, ignored)) return place;
    start = end + 1;
  }
  return "";
}

struct ClockCase {
  const char* name;
  const char* utc;       // the clock, yyyy-mm-dd hh:mm:ss in UTC
  const char* timeZone;  // TZ of the run
  Date local;            // the date the run must take
};

// Seconds since 1970 of a UTC time written as yyyy-mm-dd hh:mm:ss.
long long secondsOf(const char* utc) {
  int y = 0;
  unsigned m = 0;
  unsigned d = 0;
  int hh = 0;
  int mm = 0;
  int ss = 0;
  if (std::sscanf(utc, "%d-%u-%u %d:%d:%d", &y, &m, &d, &hh, &mm, &ss) != 6) {
    ADD_FAILURE() << "not a time: " << utc;
  }
  namespace chrono = std::chrono;
  const chrono::sys_seconds time =
      chrono::sys_days{chrono::year{y} / chrono::month{m} / chrono::day{d}} + chrono::hours{hh} +
      chrono::minutes{mm} + chrono::seconds{ss};
  return static_cast<long long>(time.time_since_epoch().count());
}

// Two users who are counted in band 1 with the average 9.5 on `today` only: one turns 7 that
// day (6 the day before), the other turns 13 the next day. A run on a neighbouring day, month or
// year counts a different pair.
std::vector<UserEntry> usersPinning(const Date& today) {
  const auto month = static_cast<std::uint8_t>(today.month);
  return {{"seven today", static_cast<std::int16_t>(today.year - 7), month,
           static_cast<std::uint8_t>(today.day), 1},
          {"thirteen tomorrow", static_cast<std::int16_t>(today.year - 13), month,
           static_cast<std::uint8_t>(today.day + 1), 1}};
}

class DateFromTheClock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(DateFromTheClock, ReportCountsTheUsersOfThatLocalDate) {
  const ClockCase& c = GetParam();
  const std::string libfaketime = installedLibfaketime();
#if defined(_WIN32)
  // Under Wine a program reads the clock that the prefix's wineserver keeps, and the tests' own
  // Wine session started that one with the real clock.
  GTEST_SKIP() << "a Windows program's clock cannot be set from outside it here";
#else
  if (libfaketime.empty()) {
    GTEST_SKIP() << "libfaketime is not installed (apt-get install libfaketime): the clock "
                    "cannot be set from outside the program";
  }
  const std::string zoneFile = std::string("/usr/share/zoneinfo/") + c.timeZone;
  if (std::string(c.timeZone).find('/') != std::string::npos &&
      !std::filesystem::exists(zoneFile)) {
    GTEST_SKIP() << "no " << zoneFile << " here (apt-get install tzdata)";
  }
#endif
  ScratchDirectory dir;
  const auto users = tools::userFileBytes(usersPinning(c.local));
  dir.writeFile("userfile.dat", users);
  RunOptions options;
  options.directory = dir.path();
  options.environment = {{"LD_PRELOAD", libfaketime},
                         {"FAKETIME_FMT", "%s"},
                         {"FAKETIME", std::to_string(secondsOf(c.utc))},
                         {"TZ", c.timeZone},
                         {"NO87", std::nullopt}};
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's run-time then comes second among the libraries, which it accepts once told.
  const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
  options.environment["ASAN_OPTIONS"] =
      std::string(sanitizerOptions != nullptr ? sanitizerOptions : "") +
      ":verify_asan_link_order=0";
#endif
#if !defined(_WIN32)
  // What an earlier process with the child's ID left would stop the child before main, and
  // what the child leaves could stop a later one.
  int child = 0;
  options.inChild = [] { testing::removeFaketimeEntries(::getpid()); };
  options.whileRunning = [&child](int processId) { child = processId; };
#endif
  const RunResult result = testing::runBinary(options);
#if !defined(_WIN32)
  testing::removeFaketimeEntries(child);
#endif
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"),
            testing::report({"   2", "   0", "   0", "   0", "   0", "   0", "   0", "   0"},
                            {40, 0, 0, 0, 0, 0, 0, 0}, " 9.5"));
  EXPECT_EQ(dir.readFile("userfile.dat"), std::string(users.begin(), users.end()));
}

const ClockCase clockCases[] = {
    {"first day of 1980", "1980-01-01 00:00:00", "UTC0", {1980, 1, 1}},
    {"1980 east of UTC while UTC is still in 1979", "1979-12-31 20:00:00", "KOR-14", {1980, 1, 1}},
    {"leap day 2024", "2024-02-29 12:00:00", "UTC0", {2024, 2, 29}},
    {"leap day 2096", "2096-02-29 12:00:00", "UTC0", {2096, 2, 29}},
    {"last second of a 32-bit clock", "2038-01-19 03:14:07", "UTC0", {2038, 1, 19}},
    {"first second past a 32-bit clock", "2038-01-19 03:14:08", "UTC0", {2038, 1, 19}},
    {"first second past a 32-bit clock west of UTC", "2038-01-19 03:14:08", "KOR+5", {2038, 1, 18}},
    {"next day past a 32-bit clock by a zone file",
     "2038-01-19 23:30:00",
     "Europe/Berlin",
     {2038, 1, 20}},
    {"last day of 2099", "2099-12-31 23:59:59", "UTC0", {2099, 12, 31}},
    {"2099 west of UTC while UTC is in 2100", "2100-01-01 06:00:00", "KOR+12", {2099, 12, 31}},
    // Zone files, whose rules past 2037 come from the rule string at their end.
    {"last second of 2099 at UTC+14 by a zone file",
     "2099-12-31 09:59:59",
     "Pacific/Kiritimati",
     {2099, 12, 31}},
    {"last second of 2099 at UTC-10 by a zone file",
     "2100-01-01 09:59:59",
     "America/Adak",
     {2099, 12, 31}},
    {"first second of 1980 at UTC-10 by a zone file",
     "1980-01-01 10:00:00",
     "Pacific/Kiritimati",
     {1980, 1, 1}},
    {"first second of 1980 at UTC-11 by a zone file",
     "1980-01-01 11:00:00",
     "America/Adak",
     {1980, 1, 1}},
    {"first second past a 32-bit clock at UTC+14 by a zone file",
     "2038-01-19 03:14:08",
     "Pacific/Kiritimati",
     {2038, 1, 19}},
    {"summer time past 2037 by a zone file's rule",
     "2040-07-04 09:30:00",
     "America/Adak",
     {2040, 7, 4}},
};

INSTANTIATE_TEST_SUITE_P(Days, DateFromTheClock, ::testing::ValuesIn(clockCases),
                         testing::CaseName());

}  // namespace
}  // namespace korvante
