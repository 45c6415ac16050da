/*
 * Turns a textual user list into entries, and entries into the bytes of a user file. Input may
 * arrive in pieces cut anywhere: take() gathers bytes in line_ until an LF, then parseLine() skips
 * the line, adds a user or refuses the list. A refusal is final, and finish() must be called to
 * parse a last line that has no LF.
 */
#include "tools/user_file_list.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "app/user_record.h"

namespace korvante::tools {
namespace {

constexpr std::size_t nameLength = 40;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

template <typename T>
bool parseNumber(std::string_view text, T& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "12x" and an empty text fail, as does a value too large for
  // T, such as 40000 for a 16-bit year.
  return error == std::errc{} && end == text.data() + text.size();
}

// "yyyy-mm-dd"; the year may be negative, so the month and day are taken from the right.
bool parseDate(std::string_view text, UserEntry& user) {
  // In "-5-03-07" the last dash is at 5 and the one before it at 2, which leaves "-5" as the year.
  const auto second = text.rfind('-');
  // A dash at position 0 leaves no room for a year, and `second - 1` below would wrap around.
  if (second == std::string_view::npos || second == 0) return false;
  const auto first = text.rfind('-', second - 1);
  if (first == std::string_view::npos || first == 0) return false;
  unsigned month = 0;
  unsigned day = 0;
  // The calendar is not checked: month 13 or day 0 passes, and 255 is the bound because each is
  // stored in one byte.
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
  const UserRecord encoded =
      encodeUserRecord({user.birthYear, user.birthMonth, user.birthDay, user.inclusionWord});
  std::vector<std::uint8_t> record(encoded.bytes.begin(), encoded.bytes.end());
  // Copied after the encoding, over its leading bytes. A shorter name leaves the rest of the 40 as
  // encodeUserRecord set them.
  std::copy_n(user.name.begin(), std::min(user.name.size(), nameLength), record.begin());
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

bool UserListParser::refuse(std::string_view why) {
  // The first reason is kept. Returning false lets callers refuse and return in one statement.
  if (error_.empty()) error_ = "line " + std::to_string(lineNumber_) + ": " + std::string(why);
  return false;
}

bool UserListParser::parseLine(std::string_view text) {
  // A CR at the end is not counted: 500 bytes and a CR pass, 501 bytes without one do not.
  if (text.size() - (text.ends_with('\r') ? 1 : 0) > longestListLine) return refuseLongLine();
  const std::string_view line = trimmed(text);
  if (line.empty() || line.front() == '#') return true;
  const auto bar1 = line.find('|');
  // Without a first bar, bar2 is npos as well, so the one test below covers both and comes before
  // any substr that uses them.
  const auto bar2 = bar1 == std::string_view::npos ? bar1 : line.find('|', bar1 + 1);
  UserEntry user;
  if (bar2 == std::string_view::npos ||
      !parseDate(trimmed(line.substr(bar1 + 1, bar2 - bar1 - 1)), user)) {
    return refuse("expected \"name | yyyy-mm-dd | yes\"");
  }
  // Only the record's leading bytes take the name.
  user.name = std::string(trimmed(line.substr(0, bar1)).substr(0, nameLength));
  const std::string_view included = trimmed(line.substr(bar2 + 1));
  if (included != "yes" && included != "no") return refuse("the last column must be yes or no");
  // Tested before the user is added, so user 32767 is taken and a further one refused; blank lines
  // and comments may still follow.
  if (users_.size() == mostListedUsers) {
    return refuse("more than " + std::to_string(mostListedUsers) +
                  " users, the most a user file holds that korvante counts");
  }
  user.inclusionWord = included == "yes" ? 1 : 0;
  users_.push_back(std::move(user));
  return true;
}

bool UserListParser::refuseLongLine() {
  return refuse("longer than " + std::to_string(longestListLine) + " bytes");
}

bool UserListParser::take(std::string_view bytes) {
  if (!error_.empty()) return false;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    // The one byte past the bound may be the CR of a CR LF; parseLine decides.
    if (line_.size() + piece.size() > longestListLine + 1) return refuseLongLine();
    // The LF counts towards the total, and the test comes before the piece is stored.
    if (taken_ + piece.size() + (end == std::string_view::npos ? 0 : 1) > longestList) {
      return refuse("the list goes on past " + std::to_string(longestList >> 20) + " MiB");
    }
    // A line split between calls is joined here: "Ann | 19" and then "80-01-02 | yes" parse as one
    // line.
    line_.append(piece);
    if (end == std::string_view::npos) {
      taken_ += piece.size();
      return true;
    }
    taken_ += piece.size() + 1;
    bytes.remove_prefix(end + 1);
    if (!parseLine(line_)) return false;
    line_.clear();
    ++lineNumber_;
  }
  return true;
}

std::optional<std::vector<UserEntry>> UserListParser::finish() {
  // After a list that ends in an LF, line_ is empty and passes as a blank line.
  if (!error_.empty() || !parseLine(line_)) return std::nullopt;
  line_.clear();
  // The users are moved out, so the parser is not meant to be used for them again.
  return std::move(users_);
}

std::optional<std::vector<UserEntry>> parseUserList(std::string_view text, std::string& error) {
  UserListParser parser;
  std::optional<std::vector<UserEntry>> users;
  // If take() refuses, `users` stays empty and the error is still copied out; on success `error`
  // is set to an empty text.
  if (parser.take(text)) users = parser.finish();
  error = parser.error();
  return users;
}

}  // namespace korvante::tools
