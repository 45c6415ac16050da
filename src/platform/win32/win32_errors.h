// The translation of Win32 error codes into platform conditions, and the one write-all loop
// of the handles the layer writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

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

// Writes all of `bytes` to the file handle `handle` (a HANDLE) from its position, in calls of
// at most `largestWrite` bytes: what was written, and the condition of the call that failed;
// a call that takes nothing without failing ends it with no condition.
WriteResult writeAll(void* handle, std::span<const std::uint8_t> bytes, std::size_t largestWrite);

}  // namespace korvante
