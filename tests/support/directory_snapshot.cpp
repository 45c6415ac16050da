/*
 * Walks a directory tree and renders its entries into one string for comparison before and after a
 * run. The lines go through a map keyed by path because the iterator promises no order.
 */
#include "support/directory_snapshot.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace korvante::testing {

std::string directorySnapshot(const std::string& path) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
    std::ostringstream line;
    // A link is described as itself, and a FIFO is never opened: neither holds bytes of its own.
    if (entry.is_symlink()) {
      line << "link " << std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      line << entry.last_write_time().time_since_epoch().count() << " directory";
    } else if (entry.is_regular_file()) {
      std::ifstream file(entry.path(), std::ios::binary);
      // Inserting the buffer of an empty file sets failbit on the stream, so it comes last: text
      // inserted after it would be lost.
      line << entry.last_write_time().time_since_epoch().count() << " file " << file.rdbuf();
    } else {
      line << entry.last_write_time().time_since_epoch().count() << " other";
    }
    entries[std::filesystem::relative(entry.path(), path).generic_string()] = line.str();
  }
  std::string snapshot;
  for (const auto& [name, description] : entries) snapshot += name + ": " + description + "\n";
  return snapshot;
}

}  // namespace korvante::testing
