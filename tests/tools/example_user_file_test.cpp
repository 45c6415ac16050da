// The shipped example user file is exactly what its readable list describes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "tools/user_file_list.h"

namespace korvante {
namespace {

std::string readWhole(const std::string& path) {
  // Binary mode keeps the bytes as stored; in text mode Windows would turn CR LF into LF and upset
  // the comparison. A path that cannot be opened gives an empty string rather than an error of its
  // own.
  std::ifstream input(path, std::ios::binary);
  std::stringstream text;
  text << input.rdbuf();
  return text.str();
}

TEST(ExampleUserFile, MatchesItsList) {
  const std::string directory = KORVANTE_SOURCE_DIR "/examples/";
  std::string error;
  const auto users = tools::parseUserList(readWhole(directory + "users.txt"), error);
  ASSERT_TRUE(users) << error;
  const auto expected = tools::userFileBytes(*users);
  const std::string actual = readWhole(directory + "userfile.dat");
  EXPECT_EQ(actual, std::string(expected.begin(), expected.end()));
}

TEST(UserList, RecordBytesCarryTheFieldsLowByteFirst) {
  std::string error;
  const auto users =
      tools::parseUserList("# comment\n\nAda | -1-3-16 | yes\nBo | 2012-1-9 | no\n", error);
  ASSERT_TRUE(users) << error;
  ASSERT_EQ(users->size(), 2u);
  const auto record = tools::userRecordBytes((*users)[0]);
  ASSERT_EQ(record.size(), 370u);
  EXPECT_EQ(std::string(record.begin(), record.begin() + 3), std::string("Ada", 3));
  // Month and day come first, then the year as a signed 16-bit word. The leading minus of
  // "-1-3-16" is the year's sign, not a separator, so year -1 is stored as FF FF after the 3 and
  // the 16.
  const std::vector<std::uint8_t> fields(record.begin() + 314, record.begin() + 318);
  EXPECT_EQ(fields, (std::vector<std::uint8_t>{3, 16, 0xFF, 0xFF}));
  EXPECT_EQ(record[350], 1);
  EXPECT_EQ(tools::userRecordBytes((*users)[1])[350], 0);
  EXPECT_FALSE(tools::parseUserList("Ada | 1990-03 | yes\n", error));
  EXPECT_EQ(error, "line 1: expected \"name | yyyy-mm-dd | yes\"");
}

}  // namespace
}  // namespace korvante
