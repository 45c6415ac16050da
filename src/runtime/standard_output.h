// What the run writes to standard output: text as it stands, and its one line end.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace korvante {

// The end of every line the run writes, to a file or to standard output: CR LF, as DOS ends
// a line.
inline constexpr std::string_view lineEnd = "\r\n";

// Writes the text's bytes to standard output; never fails, whatever standard output is.
void writeStandardOutputText(Platform& platform, std::string_view text);

}  // namespace korvante
