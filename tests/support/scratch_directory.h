// A fresh temporary directory for one test, removed with everything in it afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvante::testing {

// The directories that may hold scratch directories, in the order they are taken: TMPDIR,
// then /tmp and /var/tmp, each where a directory can be made in it (a TMPDIR that names no
// directory, a relative or a read-only one is passed over, as the C library's own temporary
// names pass over one that names no directory). Found on first use. POSIX hosts only.
const std::vector<std::string>& temporaryDirectories();

// Whether user 65534 may enter `path`: every directory on the way lets others search it.
// POSIX hosts only.
bool everyoneMayEnter(const std::string& path);

class ScratchDirectory {
 public:
  // In the first temporary directory; in root's runs, which drop to user 65534 with these
  // files, the first that everyone may enter.
  ScratchDirectory();
  // In `parent` (POSIX hosts only).
  explicit ScratchDirectory(const std::string& parent);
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
