#include "support/scratch_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvante::testing {

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvante-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // Tests that drop to an unprivileged user still need to reach their files.
  ::chmod(path_.c_str(), 0777);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDirectory::pathOf(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void ScratchDirectory::writeFile(std::string_view name, std::string_view bytes) const {
  std::ofstream output(pathOf(name), std::ios::binary | std::ios::trunc);
  output.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!output.flush()) throw std::runtime_error("cannot write " + pathOf(name));
}

void ScratchDirectory::writeFile(std::string_view name,
                                 const std::vector<std::uint8_t>& bytes) const {
  writeFile(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void ScratchDirectory::writeSparseFile(std::string_view name, std::uint64_t length) const {
  const int fd = ::open(pathOf(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(length)) != 0) {
    throw std::runtime_error("cannot make " + pathOf(name));
  }
  ::close(fd);
}

void ScratchDirectory::patchFile(std::string_view name, std::uint64_t offset,
                                 std::string_view bytes) const {
  const int fd = ::open(pathOf(name).c_str(), O_WRONLY);
  const bool written =
      fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
                     static_cast<ssize_t>(bytes.size());
  if (fd >= 0) ::close(fd);
  if (!written) throw std::runtime_error("cannot patch " + pathOf(name));
}

std::string ScratchDirectory::readFile(std::string_view name) const {
  std::ifstream input(pathOf(name), std::ios::binary);
  std::stringstream bytes;
  bytes << input.rdbuf();
  return bytes.str();
}

bool ScratchDirectory::exists(std::string_view name) const {
  return std::filesystem::exists(pathOf(name));
}

}  // namespace korvante::testing
