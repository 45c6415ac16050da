// The words of the tool's file failures: each cause of a name that reaches no file in its own
// words, every other failure in the words of its condition.
#include "tools/tool_files.h"

#include <gtest/gtest.h>

#include <string>

namespace korvante::tools {
namespace {

TEST(ReasonText, EachCauseHasItsOwnWords) {
  struct Case {
    ToolFileError error;
    std::string text;
  };
  const Case cases[] = {
      {{PlatformError::PathNotFound, PathFault::None}, "a directory of its path does not exist"},
      {{PlatformError::PathNotFound, PathFault::MissingDirectory},
       "a directory of its path does not exist"},
      {{PlatformError::PathNotFound, PathFault::LinkLoop},
       "too many levels of symbolic links in its path"},
      {{PlatformError::PathNotFound, PathFault::NotADirectory},
       "a part of its path is a file, not a directory"},
      {{PlatformError::PathNotFound, PathFault::NameTooLong}, "the name is too long"},
      {{PlatformError::FileNotFound, PathFault::None}, "no such file"},
      {{PlatformError::FileNotFound, PathFault::NameTooLong}, "the name is too long"},
      {{PlatformError::FileNotFound, PathFault::MissingDirectory},
       "a directory of its path does not exist"},
      {{PlatformError::DiskFull, PathFault::None}, "the disk is full"},
      {{PlatformError::DirectoryFull, PathFault::None}, "no room for a new entry in its directory"},
      {{PlatformError::AccessDenied, PathFault::None},
       "access denied (a directory, a read-only file or no permission)"},
      {{static_cast<PlatformError>(200), PathFault::None}, "the system refused it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(std::string(reasonText(c.error)), c.text);
  }
}

}  // namespace
}  // namespace korvante::tools
