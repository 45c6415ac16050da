// GoogleTest shows a platform condition by its name, so a failure reads "SharingViolation"
// rather than a number.
#pragma once

#include <ostream>

#include "platform/platform.h"

namespace korvante {

void PrintTo(PlatformError condition, std::ostream* out);

}  // namespace korvante
