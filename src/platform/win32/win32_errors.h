// The translation of Win32 error codes into platform conditions.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace korvante {

// The one table from GetLastError values to platform conditions.
PlatformError fromWin32Error(std::uint32_t error);
// The same for the full path of a name, where a name too long is no path not found.
PlatformError fullPathErrorFromWin32(std::uint32_t error);

// The condition of the last failed Win32 call of this thread.
PlatformError lastWin32Error();

}  // namespace korvante
