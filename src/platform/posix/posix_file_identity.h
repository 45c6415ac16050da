// A file as the POSIX file system knows it (device and inode), whatever names led to it: the
// one place where this layer tells two files apart.
#pragma once

#include <sys/stat.h>

#include <optional>

#include "platform/platform.h"

namespace korvante {

// The identity of the file that `status` describes.
FileIdentity identityOf(const struct stat& status);
// The identity of the file `fd` is open on; nothing when it cannot be asked.
std::optional<FileIdentity> identityOfDescriptor(int fd);

}  // namespace korvante
