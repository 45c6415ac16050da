/*
 * Builds the report text that a run should produce and the user file that leads to it. The helpers
 * for one user and for users aged 30 fill in the counts and bars and leave the layout to report,
 * so a change of layout is made there and in emptyTallyReport, which spells out its own start.
 */
#include "support/expected_report.h"

#include <ctime>
#include <vector>

namespace korvante::testing {
namespace {

std::string bar(int length) {
  return std::string(static_cast<std::size_t>(length), '\xDC');
}

}  // namespace

Date todayAt(int utcOffsetHours) {
  // The offset is added to the seconds first, so the UTC conversion below yields the shifted date
  // without using the host's time zone.
  const std::time_t now = std::time(nullptr) + utcOffsetHours * 3600;
  std::tm parts{};
#if defined(_WIN32)
  gmtime_s(&parts, &now);
#else
  gmtime_r(&now, &parts);
#endif
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

tools::UserEntry userAged(const Date& today, int age) {
  return {"", static_cast<std::int16_t>(today.year - age), 1, 1, 1};
}

const std::string emptyTallyReport = "\r\n Age Breakdown\r\n\r\n 12 and under:    0 ";

std::string report(const std::array<std::string, 8>& counts, const std::array<int, 8>& bars,
                   const std::string& average) {
  static const std::array<std::string, 8> labels{
      " 12 and under: ", " 13 to 17    : ", " 18 to 24    : ", " 25 to 29    : ",
      " 30 to 39    : ", " 40 to 49    : ", " 50 to 59    : ", " 60 and over : "};
  std::string text = "\r\n Age Breakdown\r\n\r\n";
  for (std::size_t band = 0; band < labels.size(); ++band) {
    text += labels[band] + counts[band] + " " + bar(bars[band]) + "\r\n";
  }
  return text + "\r\n Average Age : " + average + "\r\n\r\n";
}

std::string oneUserReport(std::size_t band, const std::string& average) {
  std::array<std::string, 8> counts;
  counts.fill("   0");
  // Bands count from 1 and the array from 0: band 5 fills index 4, the label for 30 to 39.
  counts[band - 1] = "   1";
  std::array<int, 8> bars{};
  bars[band - 1] = 40;
  return report(counts, bars, average);
}

std::string usersAged30(std::size_t count) {
  const tools::UserEntry user = userAged(todayAt(0), 30);
  const auto bytes = tools::userFileBytes(std::vector<tools::UserEntry>(count, user));
  return {bytes.begin(), bytes.end()};
}

std::string reportOfUsersAged30(const std::string& count) {
  return report({"   0", "   0", "   0", "   0", count, "   0", "   0", "   0"},
                {0, 0, 0, 0, 40, 0, 0, 0}, "30.0");
}

}  // namespace korvante::testing
