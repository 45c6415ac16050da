// How the tools show names and texts on standard output and error: UTF-8, quoted where a
// text could break a line or send a terminal a command.
#pragma once

#include <string>
#include <string_view>

#include "platform/tool_platform.h"

namespace korvante::tools {

// A name in the program's bytes (as the platform takes names) as UTF-8 text for a message or
// a listing, quoted by quotedForDisplay.
std::string displayName(ToolPlatform& tool, std::string_view name);

// The UTF-8 text as it is when it holds no control character and no byte outside UTF-8;
// otherwise in the quoting of GNU's tools ('a'$'\n''b'), so that a name cannot break a line
// or send a terminal a command, and the shell takes the quoted form back as the same name.
std::string quotedForDisplay(std::string_view text);

}  // namespace korvante::tools
