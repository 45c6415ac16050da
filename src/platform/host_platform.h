// The operating-system layer of the host the program was built for.
#pragma once

// The one place where the program chooses its platform: `HostPlatform` is this host's.
#if defined(_WIN32)
#include "platform/win32/win32_platform.h"
namespace korvante {
using HostPlatform = Win32Platform;
}  // namespace korvante
#else
#include "platform/posix/posix_platform.h"
namespace korvante {
using HostPlatform = PosixPlatform;
}  // namespace korvante
#endif
