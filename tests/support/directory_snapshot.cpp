/*
 * Flattens a directory tree into one string, so that comparing two snapshots shows whether names,
 * times or contents changed.
 */
#include "support/directory_snapshot.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace korvante::testing {

std::string directorySnapshot(const std::string& path) {
  // Directory iteration has no specified order; the map sorts by relative path, so equal trees
  // give equal strings.
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
    std::ostringstream line;
    line << entry.last_write_time().time_since_epoch().count() << ' ';
    if (entry.is_directory()) {
      line << "directory";
    } else {
      std::ifstream file(entry.path(), std::ios::binary);
      // The bytes go in unescaped, line breaks included.
      line << "file " << file.rdbuf();
    }
    entries[std::filesystem::relative(entry.path(), path).generic_string()] = line.str();
  }
  std::string snapshot;
  for (const auto& [name, description] : entries) snapshot += name + ": " + description + "\n";
  return snapshot;
}

}  // namespace korvante::testing
