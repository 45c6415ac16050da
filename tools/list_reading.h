// The list that make reads, taken from its file piece by piece, so that an endless one (a
// device, a pipe from `yes`) ends at the list's bounds instead of filling memory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "tools/user_file_list.h"

namespace korvante::tools {

struct ReadList {
  std::optional<std::vector<UserEntry>> users;    // nothing after a failure
  PlatformError readError = PlatformError::None;  // the file call that failed, or None
  std::string problem;                            // "line N: why", when the list was refused
};

// Reads and parses the list `name`, found in any case as the program finds names.
ReadList readUserList(Platform& platform, std::string_view name);

}  // namespace korvante::tools
