/*
 * Identifies an open file by asking fstat about each descriptor, without any path.
 */
#include "platform/posix/posix_same_file.h"

#include <sys/stat.h>

#include "platform/posix/posix_errors.h"

namespace korvante {

bool sameFile(int first, int second) {
  struct stat a {};
  struct stat b {};
  // A failed fstat also gives false, so false does not prove different files.
  return retryInterrupted([&] { return ::fstat(first, &a); }) == 0 &&
         retryInterrupted([&] { return ::fstat(second, &b); }) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace korvante
