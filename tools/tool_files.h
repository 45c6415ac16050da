// Files the tool reads through the platform, found as the program finds names: in any case;
// and the words of a failure.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "platform/tool_platform.h"

namespace korvante::tools {

// Opens the named file for the tool to read, with nothing asked but reading.
OpenedFile openForReading(Platform& platform, std::string_view name);

// A failed open of `name` with its cause, asked of the tool's host where the condition alone
// does not tell it.
ToolFileError openFailure(ToolPlatform& tool, std::string_view name, PlatformError error);

// Whether the two names reach one and the same existing file (a name in another case, a link).
bool sameFile(Platform& platform, std::string_view first, std::string_view second);

// Why a file call failed, in the words of a Unix tool's message.
std::string_view reasonText(const ToolFileError& error);

}  // namespace korvante::tools
