// The user file that the fault-injection runs read: two counted users and one left out.
#pragma once

#include <string>

#include "tools/user_file_list.h"

namespace korvante::testing {

inline std::string faultRunUserFile() {
  const auto users = tools::userFileBytes({
      {"", 1990, 3, 16, 1},
      {"", 2012, 1, 9, 1},
      {"", 1950, 5, 5, 0},
  });
  return {users.begin(), users.end()};
}

}  // namespace korvante::testing
