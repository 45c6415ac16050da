#include "runtime/full_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/fake_platform.h"
#include "support/raised_error.h"

namespace korvante {
namespace {

// The channel's path of `name` in `currentDirectory`, or nothing for "Bad file name".
std::optional<std::string> fullPath(std::string_view currentDirectory, std::string_view name) {
  testing::FakePlatform platform;
  platform.workingDirectory = std::string(currentDirectory);
  const CallLocation calls;
  std::string path;
  const auto error = testing::raisedBy([&] { path = channelPathName(platform, calls, name); });
  if (!error) return path;
  EXPECT_EQ(error->number, static_cast<std::uint8_t>(ErrorNumber::BadFileName));
  return std::nullopt;
}

TEST(FullPath, JoinsResolvesAndUpperCases) {
  struct Case {
    std::string_view currentDirectory;
    std::string_view name;
    std::string expected;
  };
  const Case cases[] = {
      {"/work", "userfile.dat", "/WORK/USERFILE.DAT"},
      {"/home/Ann", "AGESTATS.TXT", "/HOME/ANN/AGESTATS.TXT"},
      {"/", "userfile.dat", "/USERFILE.DAT"},
      {"/work", "/data/u.dat", "/DATA/U.DAT"},
      {"/work", "sub//./u.dat", "/WORK/SUB/U.DAT"},
      {"/work/a", "../b/u.dat", "/WORK/B/U.DAT"},
      {"/work", "../../../u.dat", "/U.DAT"},
      {"/work", ".", "/WORK"},
      {"/work", "/", "/"},
      {"/work", "sub/", "/WORK/SUB"},
      // Only ASCII letters change; the other bytes of a code page stay as they are.
      {"/w", "\x84\x94\xE1-x.dat", "/W/\x84\x94\xE1-X.DAT"},
      // The current directory is the host's and is taken as it is; only the name given is
      // checked for characters that file names may not hold.
      {"/tmp/build+1", "u.dat", "/TMP/BUILD+1/U.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const auto path = fullPath(c.currentDirectory, c.name);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, c.expected);
  }
}

TEST(FullPath, RefusesEveryCharacterThatNamesMayNotHold) {
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    const bool refused =
        code < 32 || std::string_view("\"+,:;<=>[]|*?").find(c) != std::string_view::npos;
    const std::string name = std::string("ab") + c + "d.dat";
    SCOPED_TRACE(code);
    EXPECT_EQ(fullPath("/work", name).has_value(), !refused);
    EXPECT_EQ(isDosName(name), !refused);
  }
}

TEST(FullPath, PathTooLongForTheHostIsABadFileName) {
  const std::string directory = "/" + std::string(4000, 'd');      // 4001 bytes
  const auto longest = fullPath(directory, std::string(93, 'n'));  // 4001 + 1 + 93
  ASSERT_TRUE(longest.has_value());
  EXPECT_EQ(*longest, "/" + std::string(4000, 'D') + "/" + std::string(93, 'N'));
  EXPECT_FALSE(fullPath(directory, std::string(94, 'n')).has_value());
}

}  // namespace
}  // namespace korvante
