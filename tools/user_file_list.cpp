/*
 * Turns the readable list into user entries, and entries into the fixed-length records of a user
 * file. parseUserList splits each line at its first two bars and has parseDate check the middle
 * part; the first bad line ends the parse with its number in the error. userFileBytes joins the
 * records from userRecordBytes in list order with nothing between them, so a record's place
 * follows from its index alone.
 */
#include "tools/user_file_list.h"

#include <algorithm>
#include <charconv>

#include "app/user_record.h"

namespace korvante::tools {
namespace {

constexpr std::size_t nameLength = 40;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // The CR goes too, so a list with CR LF line ends reads like one with LF.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The number must fill the whole text and fit T: "12a", an empty text and a leading plus fail, and
// so does 40000 for a 16-bit signed year.
template <typename T>
bool parseNumber(std::string_view text, T& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

// "yyyy-mm-dd"; the year may be negative, so the month and day are taken from the right.
bool parseDate(std::string_view text, UserEntry& user) {
  const auto second = text.rfind('-');
  // A dash at 0 leaves no room for a year and would make second - 1 wrap. In "-5-03-07" the dashes
  // found are at 5 and 2, which leaves "-5" as the year.
  if (second == std::string_view::npos || second == 0) return false;
  const auto first = text.rfind('-', second - 1);
  if (first == std::string_view::npos || first == 0) return false;
  unsigned month = 0;
  unsigned day = 0;
  // Month and day need only fit a byte, so 13 or 0 is accepted as a month; no calendar is
  // consulted.
  if (!parseNumber(text.substr(0, first), user.birthYear) ||
      !parseNumber(text.substr(first + 1, second - first - 1), month) ||
      !parseNumber(text.substr(second + 1), day) || month > 255 || day > 255) {
    return false;
  }
  user.birthMonth = static_cast<std::uint8_t>(month);
  user.birthDay = static_cast<std::uint8_t>(day);
  return true;
}

}  // namespace

std::vector<std::uint8_t> userRecordBytes(const UserEntry& user) {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(userRecordLength), 0);
  // A name beyond 40 bytes is cut, and a shorter one is followed by the zeros already there.
  std::copy_n(user.name.begin(), std::min(user.name.size(), nameLength), record.begin());
  const auto year = static_cast<std::uint16_t>(user.birthYear);
  record[birthMonthOffset] = user.birthMonth;
  record[birthDayOffset] = user.birthDay;
  // The low byte goes first: 1980 is 0x07BC and is stored as BC 07. A negative year keeps its
  // two's complement bits, so -1 becomes FF FF.
  record[birthYearOffset] = static_cast<std::uint8_t>(year & 0xFF);
  record[birthYearOffset + 1] = static_cast<std::uint8_t>(year >> 8);
  record[inclusionWordOffset] = static_cast<std::uint8_t>(user.inclusionWord & 0xFF);
  record[inclusionWordOffset + 1] = static_cast<std::uint8_t>(user.inclusionWord >> 8);
  return record;
}

std::vector<std::uint8_t> userFileBytes(const std::vector<UserEntry>& users) {
  std::vector<std::uint8_t> file;
  for (const UserEntry& user : users) {
    const auto record = userRecordBytes(user);
    file.insert(file.end(), record.begin(), record.end());
  }
  return file;
}

std::optional<std::vector<UserEntry>> parseUserList(std::string_view text, std::string& error) {
  std::vector<UserEntry> users;
  int lineNumber = 0;
  while (!text.empty()) {
    const auto end = std::min(text.find('\n'), text.size());
    const std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    // Counted before blank and comment lines are skipped, so the number in an error matches the
    // line in an editor.
    ++lineNumber;
    if (line.empty() || line.front() == '#') continue;
    const auto bar1 = line.find('|');
    // A missing first bar makes bar2 npos as well, so the one test below covers both and runs
    // before bar1 is used.
    const auto bar2 = bar1 == std::string_view::npos ? bar1 : line.find('|', bar1 + 1);
    UserEntry user;
    if (bar2 == std::string_view::npos ||
        !parseDate(trimmed(line.substr(bar1 + 1, bar2 - bar1 - 1)), user)) {
      error = "line " + std::to_string(lineNumber) + ": expected \"name | yyyy-mm-dd | yes\"";
      return std::nullopt;
    }
    user.name = std::string(trimmed(line.substr(0, bar1)));
    // A third bar stays in this part, so such a line is refused here.
    const std::string_view included = trimmed(line.substr(bar2 + 1));
    if (included != "yes" && included != "no") {
      error = "line " + std::to_string(lineNumber) + ": the last column must be yes or no";
      return std::nullopt;
    }
    user.inclusionWord = included == "yes" ? 1 : 0;
    users.push_back(user);
  }
  // A text without user lines gives an empty list, which is a success and not nullopt.
  return users;
}

}  // namespace korvante::tools
