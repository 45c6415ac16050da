// What the tools show on standard output and error: UTF-8 text, shown right on the host's
// terminal or console.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace korvante::tools {

// Writes UTF-8 text to standard output through the platform's service.
void writeToolOutput(Platform& platform, std::string_view text);
// Writes UTF-8 text to standard error.
void writeToolError(std::string_view text);
// A name in the program's bytes (as the platform takes names) as UTF-8 text for a message.
std::string displayName(std::string_view name);

}  // namespace korvante::tools
