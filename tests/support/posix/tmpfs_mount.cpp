#include "support/posix/tmpfs_mount.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvante::testing {

TmpfsMount::TmpfsMount(std::string directory, std::string_view options)
    : directory_(std::move(directory)), options_(options) {
  if (::geteuid() != 0) {
    whyNot_ = "mounting a tmpfs needs root; run the tests as root to cover this case";
    return;
  }
  if (::mount("tmpfs", directory_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options_.c_str()) != 0) {
    whyNot_ = "the machine refused to mount a tmpfs on " + directory_ + ": " + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

TmpfsMount::~TmpfsMount() {
  if (!mounted_) return;
  // A lazy unmount as the last resort, so that no test leaves a mount behind.
  if (::umount(directory_.c_str()) != 0) ::umount2(directory_.c_str(), MNT_DETACH);
}

bool TmpfsMount::remountReadOnly() {
  if (::mount("tmpfs", directory_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
              options_.c_str()) != 0) {
    whyNot_ =
        "the machine refused to remount " + directory_ + " read-only: " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace korvante::testing
