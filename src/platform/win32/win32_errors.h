// The translation of Win32 error codes into platform conditions.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace korvante {

// The one table from GetLastError values to platform conditions.
PlatformError fromWin32Error(std::uint32_t error);

// The codes that are outcomes rather than failures: a creation of a new file that finds the
// name taken, and a read that starts at or beyond the end of the file.
bool isNameTaken(std::uint32_t error);
bool isEndOfFile(std::uint32_t error);

// The condition of the last failed Win32 call of this thread.
PlatformError lastWin32Error();

}  // namespace korvante
