// Opens in a world-writable sticky directory (as /tmp) as the kernel's protected_symlinks,
// protected_regular and protected_fifos would have them, whatever the sysctls say: a link, a
// FIFO or a regular file that neither the runner (effective user) nor the directory's owner
// owns is another user's plant there, and is never followed, written or read. The sticky bit
// keeps others from replacing an entry that the runner or the directory's owner owns, so what
// was found trustworthy stays so for the open that follows.
#pragma once

#include <sys/stat.h>

#include <string>

namespace korvante {

// Whether `entry`, found in the directory `directory`, is such a plant.
bool plantedInSharedDirectory(const struct stat& directory, const struct stat& entry);

// Opens `path` with `flags` (which hold O_NONBLOCK) as `open` or `openat` would, waiting for a
// lease holder as openWaitingForLease does; in a world-writable sticky directory a plant is
// refused with EACCES, decided on the directory and the entry that were opened, not on names
// looked at before. A link at the end of a name is followed here, one link at a time (40 at
// most), so that a plant met through links, wherever the first one stands, is refused too;
// the kernel's own links in /proc are left to it. The directories on the way are found as
// any open finds them.
int openGuardingSharedDirectory(const std::string& path, int flags);

}  // namespace korvante
