// The Win32 look of an open, for the other parts of the layer that open files themselves.
#pragma once

#include <string>

#include "platform/platform.h"

namespace korvante {

// The look of an open with `intent` at the file the wide name (as nameInDirectory gives it)
// reaches, as HostPlatform::lookAt looks.
LookedAt lookAtName(const std::wstring& name, const OpenIntent& intent);

}  // namespace korvante
