// The translation of POSIX error numbers into platform conditions.
#pragma once

#include "platform/platform.h"

namespace korvante {

// The one table from errno values to platform conditions.
PlatformError fromErrno(int error);

}  // namespace korvante
