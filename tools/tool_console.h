// What the tools show on standard output and error: UTF-8 text, shown right on the host's
// terminal or console.
#pragma once

#include <string>
#include <string_view>

namespace korvante::tools {

// Writes UTF-8 text to standard output; false when standard output did not take it all (a
// full disk, a pipe without a reader), so that the tool does not report success.
bool writeToolOutput(std::string_view text);
// Writes UTF-8 text to standard error.
void writeToolError(std::string_view text);
// A name in the program's bytes (as the platform takes names) as UTF-8 text for a message.
std::string displayName(std::string_view name);

}  // namespace korvante::tools
