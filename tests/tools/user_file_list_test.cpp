// The list parsed as it arrives: the same users, and the same refusal at the same line,
// whatever pieces the list comes in.
#include "tools/user_file_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvante::tools {
namespace {

// The outcome of a list given in pieces of `size` bytes: the record bytes, or the error.
std::string parsedInPieces(std::string_view list, std::size_t size) {
  UserListParser parser;
  for (std::size_t at = 0; at < list.size(); at += size) {
    if (!parser.take(list.substr(at, size))) break;
  }
  const auto users = parser.finish();
  if (!users) return "error: " + parser.error();
  const auto bytes = userFileBytes(*users);
  return std::string(bytes.begin(), bytes.end());
}

TEST(UserListParser, PiecesGiveWhatTheWholeListGives) {
  const std::string user = "Ada | 1990-03-16 | yes\r\n";
  std::string most;
  for (std::size_t count = 0; count < mostListedUsers; ++count) most += user;
  // 33,487 comment lines of 500 bytes with their LFs, and 229 blank lines.
  const std::string comment = "#" + std::string(499, ' ') + "\n";
  std::string sixteenMiB;
  for (int count = 0; count < 33487; ++count) sixteenMiB += comment;
  sixteenMiB += std::string(229, '\n');
  ASSERT_EQ(sixteenMiB.size(), std::size_t{16} << 20);
  struct Case {
    const char* name;
    std::string list;
    std::string error;  // empty: parsed
  };
  const Case cases[] = {
      {"users, a comment and a last line without LF", "# c\n\n" + user + "Bo | 2012-1-9 | no", ""},
      {"a name longer than a record keeps", std::string(100, 'n') + user, ""},
      {"a bad date on line 3", "\n" + user + "Cy | 1990-03 | yes\n" + user,
       "line 3: expected \"name | yyyy-mm-dd | yes\""},
      {"a bad last column", user + "Cy | 1990-03-01 | maybe",
       "line 2: the last column must be yes or no"},
      {"the most users", most, ""},
      {"one user more", most + "# c\n" + user,
       "line 32769: more than 32767 users, the most a user file holds that korvante counts"},
      {"a line of 500 bytes", std::string(477, ' ') + user, ""},
      {"a line of 501 bytes", user + std::string(478, ' ') + user, "line 2: longer than 500 bytes"},
      {"16 MiB of comments and blank lines", sixteenMiB, ""},
      {"one byte more", sixteenMiB + "\n", "line 33717: the list goes on past 16 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto whole = parseUserList(c.list, error);
    EXPECT_EQ(error, c.error);
    ASSERT_EQ(whole.has_value(), c.error.empty());
    std::string expected = "error: " + c.error;
    if (whole) {
      const auto bytes = userFileBytes(*whole);
      expected = std::string(bytes.begin(), bytes.end());
    }
    for (const std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
      if (c.list.size() / size > 100000) continue;  // the largest lists in larger pieces only
      SCOPED_TRACE(size);
      EXPECT_EQ(parsedInPieces(c.list, size), expected);
    }
  }
}

}  // namespace
}  // namespace korvante::tools
