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
// looked at before. Every part of the name is opened so, and every link on the way is followed
// here, one at a time (40 at most), so that a plant met through links, or a link planted for
// a directory of the name, is refused wherever the first link stands; only the kernel's own
// links in /proc are left to it.
int openGuardingSharedDirectory(const std::string& path, int flags);

}  // namespace korvante
