// The parts of a scratch directory that are the same on every host: its files by name.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/scratch_directory.h"

namespace korvante::testing {

// The name is appended as it stands, so it may contain subdirectories, which must already exist
// for a write.
std::string ScratchDirectory::pathOf(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void ScratchDirectory::writeFile(std::string_view name, std::string_view bytes) const {
  // Binary mode keeps line ends as given on hosts that would translate them. Earlier content is
  // replaced.
  std::ofstream output(std::filesystem::path(pathOf(name)), std::ios::binary | std::ios::trunc);
  output.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The explicit flush brings out errors of the buffered write here, since the stream's destructor
  // would drop them silently.
  if (!output.flush()) throw std::runtime_error("cannot write " + pathOf(name));
}

void ScratchDirectory::writeFile(std::string_view name,
                                 const std::vector<std::uint8_t>& bytes) const {
  writeFile(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A file that cannot be opened gives an empty string, just as an empty file does; exists() tells
// the two apart.
std::string ScratchDirectory::readFile(std::string_view name) const {
  std::ifstream input(std::filesystem::path(pathOf(name)), std::ios::binary);
  std::stringstream bytes;
  bytes << input.rdbuf();
  return bytes.str();
}

bool ScratchDirectory::exists(std::string_view name) const {
  return std::filesystem::exists(pathOf(name));
}

}  // namespace korvante::testing
