// Scratch directories on a POSIX host, in the temporary directory.
#include "support/scratch_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace korvante::testing {

// mkdtemp replaces the X's in `pattern` itself, which is why the string must be writable and is
// stored only after the call.
ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvante-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // Tests that drop to an unprivileged user still need to reach their files.
  ::chmod(path_.c_str(), 0777);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // Errors are dropped, since an exception must not leave a destructor.
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::writeSparseFile(std::string_view name, std::uint64_t length) const {
  const int fd = ::open(pathOf(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The file is empty after O_TRUNC, and ftruncate stretches it to `length` without writing data,
  // so it reads as zeros throughout.
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(length)) != 0) {
    throw std::runtime_error("cannot make " + pathOf(name));
  }
  ::close(fd);
}

void ScratchDirectory::patchFile(std::string_view name, std::uint64_t offset,
                                 std::string_view bytes) const {
  const int fd = ::open(pathOf(name).c_str(), O_WRONLY);
  // pwrite must take all the bytes; fewer count as a failure. The file has to exist already, as
  // open is not told to create it.
  const bool written =
      fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
                     static_cast<ssize_t>(bytes.size());
  if (fd >= 0) ::close(fd);
  if (!written) throw std::runtime_error("cannot patch " + pathOf(name));
}

}  // namespace korvante::testing
