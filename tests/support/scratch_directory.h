// A fresh temporary directory for one test, removed with everything in it afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvante::testing {

class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string pathOf(std::string_view name) const;

  void writeFile(std::string_view name, std::string_view bytes) const;
  void writeFile(std::string_view name, const std::vector<std::uint8_t>& bytes) const;
  // A file of `length` bytes that takes no room on disk (zeros).
  void writeSparseFile(std::string_view name, std::uint64_t length) const;
  // Writes `bytes` at `offset` of an existing file.
  void patchFile(std::string_view name, std::uint64_t offset, std::string_view bytes) const;
  std::string readFile(std::string_view name) const;
  bool exists(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace korvante::testing
