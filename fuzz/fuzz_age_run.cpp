// The whole program on the in-memory platform: arbitrary user-file bytes and any date of the
// system's years in, the report or the error report out, compared byte for byte with a small
// model of the tally and the report written here from the age rule alone.
//
// Input: three bytes choose today (year, month, day) and two flags, the rest is "userfile.dat".
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/age_statistics.h"
#include "app/call_sites.h"
#include "fuzz_check.h"
#include "runtime/error_location.h"
#include "runtime/start_up.h"
#include "support/fake_platform.h"

namespace korvante::fuzzing {
namespace {

constexpr std::size_t recordLength = 370;
const std::string userFile = "/WORK/userfile.dat";
const std::string reportFile = "/WORK/AGESTATS.TXT";

struct Today {
  int year = 0;
  int month = 0;
  int day = 0;
};

struct Tally {
  int bandCounts[8] = {};
  std::int32_t ageSum = 0;
  int countedUsers = 0;
};

// Records read: the length over 370, rounded to the nearest count, a tie to the even one.
std::size_t recordsRead(std::size_t length) {
  const std::size_t whole = length / recordLength;
  const std::size_t rest = length % recordLength;
  const std::size_t half = recordLength / 2;
  if (rest < half) return whole;
  if (rest > half) return whole + 1;
  return whole % 2 == 0 ? whole : whole + 1;
}

// The age rule on one record (missing bytes read as zero), in 16-bit wrapping arithmetic.
void tally(Tally& t, const std::vector<std::uint8_t>& file, std::size_t record, Today today) {
  const auto byteAt = [&](std::size_t offset) -> unsigned {
    const std::size_t at = record * recordLength + offset;
    return at < file.size() ? file[at] : 0U;
  };
  if ((byteAt(350) | byteAt(351)) == 0) return;
  const unsigned birthMonth = byteAt(314);
  const unsigned birthDay = byteAt(315);
  const auto birthYear = static_cast<std::uint16_t>(byteAt(316) | byteAt(317) << 8);
  auto age = static_cast<std::uint16_t>(static_cast<unsigned>(today.year) - birthYear - 1U);
  if (birthMonth < static_cast<unsigned>(today.month) ||
      (birthMonth == static_cast<unsigned>(today.month) &&
       birthDay <= static_cast<unsigned>(today.day))) {
    age = static_cast<std::uint16_t>(age + 1U);
  }
  const int signedAge = age < 0x8000 ? age : static_cast<int>(age) - 0x10000;
  if (signedAge < 7) return;
  const int upperLimits[7] = {12, 17, 24, 29, 39, 49, 59};
  int band = 7;
  for (int k = 0; k < 7; ++k) {
    if (signedAge <= upperLimits[k]) {
      band = k;
      break;
    }
  }
  ++t.bandCounts[band];
  t.ageSum += signedAge;
  ++t.countedUsers;
}

std::string countField(int count) {
  char text[16];
  if (count >= 10000) {
    std::snprintf(text, sizeof text, "%%%d", count);
  } else {
    std::snprintf(text, sizeof text, "%4d", count);
  }
  return text;
}

// count / users x 50 with a 64-bit significand at each step, to the nearest integer (ties to
// even), at most 40. The host's extended type is the oracle here.
int barLength(int count, int users) {
  const long double share = static_cast<long double>(count) / static_cast<long double>(users);
  const long double product = share * 50.0L;
  const long double rounded = std::nearbyint(product);
  return rounded > 40.0L ? 40 : static_cast<int>(rounded);
}

// The average in "##.#": the extended quotient stored as a double, its 16 significant digits,
// rounded half up to tenths.
std::string averageField(std::int32_t sum, int users) {
  const auto average =
      static_cast<double>(static_cast<long double>(sum) / static_cast<long double>(users));
  char text[40];
  std::snprintf(text, sizeof text, "%.15e", average);
  const std::string scientific(text);
  const std::string digits = scientific.substr(0, 1) + scientific.substr(2, 15);
  const int power = std::stoi(scientific.substr(scientific.find('e') + 1));
  const auto keep = static_cast<std::size_t>(power + 2);
  long tenths = std::stol(digits.substr(0, keep));
  if (digits[keep] >= '5') ++tenths;
  if (tenths >= 1000) {
    return "%" + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  }
  std::snprintf(text, sizeof text, "%2ld.%ld", tenths / 10, tenths % 10);
  return text;
}

std::string expectedReport(const Tally& t) {
  static const char* const labels[8] = {
      " 12 and under: ", " 13 to 17    : ", " 18 to 24    : ", " 25 to 29    : ",
      " 30 to 39    : ", " 40 to 49    : ", " 50 to 59    : ", " 60 and over : ",
  };
  std::string report = "\r\n Age Breakdown\r\n\r\n";
  for (int k = 0; k < 8; ++k) {
    report += labels[k] + countField(t.bandCounts[k]) + " ";
    if (t.countedUsers == 0) return report;  // the first bar divides 0 by 0
    report +=
        std::string(static_cast<std::size_t>(barLength(t.bandCounts[k], t.countedUsers)), '\xDC');
    report += "\r\n";
  }
  report += "\r\n Average Age : " + averageField(t.ageSum, t.countedUsers) + "\r\n\r\n";
  return report;
}

}  // namespace
}  // namespace korvante::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvante;
  using namespace korvante::fuzzing;
  if (size < 3) return -1;  // not an input of this target: no date in it
  const Today today{1980 + data[0] % 120, 1 + (data[1] & 0x7F) % 12, 1 + (data[2] & 0x7F) % 31};
  const std::vector<std::uint8_t> file(data + 3, data + size);
  const bool fileMissing = file.empty() && (data[0] & 0x80) != 0;
  const bool oldReport = (data[1] & 0x80) != 0;

  testing::FakePlatform platform;
  platform.today = {today.year, today.month, today.day};
  if (!fileMissing) platform.files[userFile].data = file;
  if (oldReport) platform.files[reportFile].data.assign(600, 'X');

  const int exitCode = startUp(platform, runAgeStatistics);

  Tally model;
  for (std::size_t record = 0; record < recordsRead(file.size()); ++record) {
    tally(model, file, record, today);
  }
  check(exitCode == 0, "the run did not end with exit code 0", "0", std::to_string(exitCode));
  const auto user = platform.files.find(userFile);
  check(user != platform.files.end() && user->second.data == file,
        "the user file is not as it was (or, when missing, not created empty)");
  const std::string expectedOutput =
      model.countedUsers == 0
          ? "\r\nOverflow in module KORVANTE at address " +
                formatLocation({programSegment, sites::barQuotient.offset}) + "\r\n"
          : "";
  check(platform.standardOutput == expectedOutput, "standard output differs", expectedOutput,
        platform.standardOutput);
  const std::string expected = expectedReport(model);
  const std::string actual = platform.fileText("AGESTATS.TXT");
  check(actual == expected, "AGESTATS.TXT differs from the model's report", expected, actual);
  return 0;
}
