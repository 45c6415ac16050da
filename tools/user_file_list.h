// Builds user files from a readable list, for the shipped example and for tests.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvante::tools {

// One user as the list states it. The name goes into the record's leading bytes, which the
// program never reads, so a hexdump shows whose record it is.
struct UserEntry {
  std::string name;
  std::int16_t birthYear = 0;
  std::uint8_t birthMonth = 0;
  std::uint8_t birthDay = 0;
  std::uint16_t inclusionWord = 0;
};

// The 370 bytes of one record.
std::vector<std::uint8_t> userRecordBytes(const UserEntry& user);

// A whole user file: the records one after the other.
std::vector<std::uint8_t> userFileBytes(const std::vector<UserEntry>& users);

// The bounds of a list. korvante counts its users in a 16-bit integer, so a longer list makes
// no user file it counts; a line holds a name (of which a record keeps 40 bytes), a date and a
// word; the size bound holds that many users in lines of the longest length, so that an
// endless list of blank lines or comments ends too.
inline constexpr std::size_t mostListedUsers = std::numeric_limits<std::int16_t>::max();
inline constexpr std::size_t longestListLine = 500;  // bytes before its LF
inline constexpr std::uint64_t longestList = std::uint64_t{16} << 20;
static_assert(longestList >= mostListedUsers * (longestListLine + 1));

// Parses a list as it arrives, piece by piece, holding no more than the line in hand and the
// users: one user per line, "name | yyyy-mm-dd | yes or no"; blank lines and lines starting
// with '#' are skipped. Past a bound, or at a line that does not parse, it takes no more and
// error() says which line and why.
class UserListParser {
 public:
  // Takes the next bytes of the list; false once the list is refused.
  bool take(std::string_view bytes);
  // Ends the list, its last line without an LF included; the users, or nothing when refused.
  std::optional<std::vector<UserEntry>> finish();
  const std::string& error() const { return error_; }

 private:
  bool refuse(std::string_view why);
  bool parseLine(std::string_view line);

  std::string line_;  // the bytes of the current line so far
  std::vector<UserEntry> users_;
  std::size_t lineNumber_ = 1;
  std::uint64_t taken_ = 0;
  std::string error_;
};

// The whole list of `text` in one piece; nothing when it is refused, `error` then says which
// line and why.
std::optional<std::vector<UserEntry>> parseUserList(std::string_view text, std::string& error);

}  // namespace korvante::tools
