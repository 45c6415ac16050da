/*
 * Tells plants by mode bits and owners in stat results the caller already holds, looking up no
 * name.
 */
#include "platform/posix/posix_sticky_directory.h"

#include <unistd.h>

namespace korvante {

bool isSharedDirectory(const struct stat& directory) {
  return S_ISDIR(directory.st_mode) && (directory.st_mode & S_ISVTX) != 0 &&
         (directory.st_mode & S_IWOTH) != 0;
}

bool plantedInSharedDirectory(const struct stat& directory, const struct stat& entry) {
  if (!isSharedDirectory(directory)) return false;
  if (!S_ISLNK(entry.st_mode) && !S_ISREG(entry.st_mode) && !S_ISFIFO(entry.st_mode)) {
    return false;
  }
  // In a directory of uid 0, a runner of uid 1000 finds an entry of uid 1001 planted, but not one
  // of uid 0 or 1000.
  return entry.st_uid != ::geteuid() && entry.st_uid != directory.st_uid;
}

}  // namespace korvante
