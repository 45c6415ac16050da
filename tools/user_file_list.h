// Builds user files from a readable list, for the shipped example and for tests.
#pragma once

#include <cstdint>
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

// Parses the list: one user per line, "name | yyyy-mm-dd | yes or no"; blank lines and lines
// starting with '#' are skipped. Gives nothing when a line does not parse; `error` then says
// which line and why.
std::optional<std::vector<UserEntry>> parseUserList(std::string_view text, std::string& error);

}  // namespace korvante::tools
