// Scratch directories on a POSIX host, in the temporary directory.
#include "support/scratch_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace korvante::testing {

namespace {

// Whether a directory can be made in `path`: it names a directory that this user may write.
bool takesDirectories(const std::string& path) {
  // Tries the directory out instead of reading its mode, which would not show a read-only file
  // system. mkdtemp puts the real name into `probe`, so rmdir gets the directory just made.
  std::string probe = path + "/korvante-probe-XXXXXX";
  if (::mkdtemp(probe.data()) == nullptr) return false;
  ::rmdir(probe.c_str());
  return true;
}

// Worked out once, on the first call. Root passes over candidates that others cannot enter, but
// falls back to the first one when none qualifies.
const std::string& defaultParent() {
  static const std::string parent = [] {
    const std::vector<std::string>& candidates = temporaryDirectories();
    if (::geteuid() == 0) {
      for (const std::string& candidate : candidates) {
        if (everyoneMayEnter(candidate)) return candidate;
      }
    }
    // There is a first element, as temporaryDirectories() throws rather than return an empty list.
    return candidates.front();
  }();
  return parent;
}

}  // namespace

const std::vector<std::string>& temporaryDirectories() {
  // Runs once, so a later change of TMPDIR has no effect; if it throws, the next call tries again.
  static const std::vector<std::string> directories = [] {
    std::vector<std::string> found;
    const char* tmpdir = std::getenv("TMPDIR");
    // The '/' test turns down an empty TMPDIR as well as a relative one, which would change its
    // meaning with the working directory.
    if (tmpdir != nullptr && tmpdir[0] == '/' && takesDirectories(tmpdir)) {
      found.emplace_back(tmpdir);
    }
    for (const char* fallback : {"/tmp", "/var/tmp"}) {
      if (takesDirectories(fallback)) found.emplace_back(fallback);
    }
    if (found.empty()) {
      throw std::runtime_error(
          "no temporary directory: none of TMPDIR, /tmp and /var/tmp takes a new directory");
    }
    return found;
  }();
  return directories;
}

bool everyoneMayEnter(const std::string& path) {
  std::error_code error;
  // Resolves symbolic links first, so that the parents walked below are the real ones.
  std::filesystem::path step = std::filesystem::canonical(path, error);
  if (error) return false;
  for (;; step = step.parent_path()) {
    struct stat status {};
    // Mode 0700 has no search bit for others and ends the walk with false; 1777 has it and the
    // walk goes on.
    if (::stat(step.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) return false;
    // Compared after the check, so the root is tested too. The root is its own parent, so without
    // this line the loop would not end.
    if (step == step.root_path()) return true;
  }
}

ScratchDirectory::ScratchDirectory() : ScratchDirectory(defaultParent()) {}

ScratchDirectory::ScratchDirectory(const std::string& parent) {
  std::string pattern = (std::filesystem::path(parent) / "korvante-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + parent);
  path_ = pattern;
  // Tests that drop to an unprivileged user still need to reach their files.
  ::chmod(path_.c_str(), 0777);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::writeSparseFile(std::string_view name, std::uint64_t length) const {
  const int fd = ::open(pathOf(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // O_TRUNC has emptied an old file, so the whole length is a hole that reads as zeros.
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(length)) != 0) {
    throw std::runtime_error("cannot make " + pathOf(name));
  }
  ::close(fd);
}

void ScratchDirectory::patchFile(std::string_view name, std::uint64_t offset,
                                 std::string_view bytes) const {
  const int fd = ::open(pathOf(name).c_str(), O_WRONLY);
  // A short write counts as a failure too. Without O_CREAT above, a missing file gives no
  // descriptor.
  const bool written =
      fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
                     static_cast<ssize_t>(bytes.size());
  if (fd >= 0) ::close(fd);
  if (!written) throw std::runtime_error("cannot patch " + pathOf(name));
}

}  // namespace korvante::testing
