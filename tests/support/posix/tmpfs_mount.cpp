/*
 * Mounts a tmpfs on a directory for the object's lifetime. A refused mount does not throw: it
 * leaves mounted_ false and the reason in whyNot_, so a test asks mounted() first, and the
 * destructor then has nothing to undo. Each mount or unmount step has its own MountPrivileges
 * object, which lives only for that scope.
 */
#include "support/posix/tmpfs_mount.h"

#include <sys/mount.h>

#include <cerrno>

#include "support/posix/mount_namespace.h"

namespace korvante::testing {

TmpfsMount::TmpfsMount(std::string directory, std::string_view options)
    : directory_(std::move(directory)), options_(options) {
  const MountPrivileges privileges;
  if (!privileges.held()) {
    whyNot_ = privileges.whyNot();
    return;
  }
  if (::mount("tmpfs", directory_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options_.c_str()) != 0) {
    whyNot_ = whyMountRefused("a tmpfs on " + directory_, errno);
    return;
  }
  mounted_ = true;
}

TmpfsMount::~TmpfsMount() {
  if (!mounted_) return;
  const MountPrivileges privileges;
  // A lazy unmount as the last resort, so that no test leaves a mount behind.
  if (::umount(directory_.c_str()) != 0) ::umount2(directory_.c_str(), MNT_DETACH);
}

bool TmpfsMount::remountReadOnly() {
  const MountPrivileges privileges;
  // A remount replaces the flags, so MS_NOSUID and MS_NODEV are given again to stay in force.
  if (::mount("tmpfs", directory_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
              options_.c_str()) != 0) {
    whyNot_ = whyMountRefused(directory_ + " again read-only", errno);
    return false;
  }
  return true;
}

}  // namespace korvante::testing
