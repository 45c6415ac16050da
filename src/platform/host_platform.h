// The operating-system layer of the host the program was built for.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace korvante {

// The platform of this host; the one place where the program chooses its platform.
std::unique_ptr<Platform> makeHostPlatform();

}  // namespace korvante
