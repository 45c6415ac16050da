// Everything a directory holds, to show that a run left it exactly as it was.
#pragma once

#include <string>

namespace korvante::testing {

// One line per entry, in name order, with its kind, its modification time and, for a file,
// its bytes, for a link its target (never followed); subdirectories are described the same way.
std::string directorySnapshot(const std::string& path);

}  // namespace korvante::testing
