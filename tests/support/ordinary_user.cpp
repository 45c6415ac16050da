// The copy of the program that user 65534 can start.
#include "support/ordinary_user.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/scratch_directory.h"

namespace korvante::testing {

const std::string& programForUser65534() {
  // Static and declared before the path that points into it, so the directory is destroyed after
  // that path.
  static const ScratchDirectory copies;
  static const std::string program = [] {
    if (::geteuid() != 0) return std::string(KORVANTE_BINARY);
    const std::string copy = copies.pathOf("korvante");
    // The copy takes over the source's permission bits, which may exclude other users, hence the
    // chmod.
    std::filesystem::copy_file(KORVANTE_BINARY, copy);
    ::chmod(copy.c_str(), 0755);
    return copy;
  }();
  return program;
}

}  // namespace korvante::testing
