/*
 * Checks the joining of a current directory and a name into one absolute path, with empty, "." and
 * ".." parts resolved. Whole results come first, then the length limit, then the test for names
 * that start at the root. No file is made, so the results rest on the text alone.
 */
#include "platform/posix_path_syntax.h"

#include <gtest/gtest.h>

#include <string>

namespace korvante {
namespace {

TEST(PosixPath, JoinsAndResolvesInTheCaseGiven) {
  struct Case {
    std::string_view currentDirectory;
    std::string_view name;
    std::string expected;
  };
  // Surplus ".." parts stop at the root: from /work, "../../../u.dat" gives /u.dat. An absolute
  // name leaves the current directory out, which may then even be empty.
  const Case cases[] = {
      {"/work", "userfile.dat", "/work/userfile.dat"},
      {"/home/Ann", "AGESTATS.TXT", "/home/Ann/AGESTATS.TXT"},
      {"/", "userfile.dat", "/userfile.dat"},
      {"/work", "/data/u.dat", "/data/u.dat"},
      {"/work", "sub//./u.dat", "/work/sub/u.dat"},
      {"/work/a", "../b/u.dat", "/work/b/u.dat"},
      {"/work", "../../../u.dat", "/u.dat"},
      {"/work", ".", "/work"},
      {"/work", "/", "/"},
      {"/work", "sub/", "/work/sub"},
      {"", "/x/../y", "/y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const auto path = joinedPosixPath(c.currentDirectory, c.name);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, c.expected);
  }
}

TEST(PosixPath, RefusesAPathLongerThan4095Bytes) {
  const std::string directory = "/" + std::string(4000, 'd');             // 4001 bytes
  const auto longest = joinedPosixPath(directory, std::string(93, 'n'));  // 4001 + 1 + 93
  ASSERT_TRUE(longest.has_value());
  EXPECT_EQ(*longest, directory + "/" + std::string(93, 'n'));
  // One byte more makes 4001 + 1 + 94 = 4096, which gives no path rather than a cut one.
  EXPECT_FALSE(joinedPosixPath(directory, std::string(94, 'n')).has_value());
  // What counts is the path once "." and ".." are gone.
  EXPECT_TRUE(joinedPosixPath(directory, "x/../" + std::string(93, 'n')).has_value());
  EXPECT_FALSE(joinedPosixPath("/", std::string(5000, 'n')).has_value());
}

TEST(PosixPath, AbsoluteNamesStartAtTheRoot) {
  EXPECT_TRUE(isAbsolutePosixName("/u.dat"));
  EXPECT_FALSE(isAbsolutePosixName("u.dat"));
  EXPECT_FALSE(isAbsolutePosixName("./u.dat"));
  EXPECT_FALSE(isAbsolutePosixName(""));
}

}  // namespace
}  // namespace korvante
