// Opens in a world-writable sticky directory (as /tmp) as the kernel's protected_symlinks,
// protected_regular and protected_fifos would have them, whatever the sysctls say: a link, a
// FIFO or a regular file that neither the runner (effective user) nor the directory's owner
// owns is another user's plant there, and is never followed, written or read. The sticky bit
// keeps others from replacing an entry that the runner or the directory's owner owns, so what
// was found trustworthy stays so for the open that follows.
#pragma once

#include <sys/stat.h>

namespace korvante {

// Whether `directory` is world-writable and sticky.
bool isSharedDirectory(const struct stat& directory);

// Whether `entry`, found in the directory `directory`, is such a plant.
bool plantedInSharedDirectory(const struct stat& directory, const struct stat& entry);

}  // namespace korvante
