// What the tools show on standard output and error: UTF-8 text, shown right on the host's
// terminal or console.
#pragma once

#include <string>
#include <string_view>

namespace korvante::tools {

enum class OutputResult {
  Written,
  ReaderGone,  // a pipe whose reader has gone (`| head`), where the host's tools end quietly
  Failed,      // a full disk, a closed standard output, a failing device
};

// Writes UTF-8 text to standard output; anything but Written when it did not take it all, so
// that the tool does not report success. On Windows, output that is no console gets CR LF
// line ends, as the CSV has them.
OutputResult writeToolOutput(std::string_view text);
// Writes UTF-8 text to standard error.
void writeToolError(std::string_view text);
// A name in the program's bytes (as the platform takes names) as UTF-8 text for a message or
// a listing, quoted by quotedForDisplay.
std::string displayName(std::string_view name);

// The UTF-8 text as it is when it holds no control character and no byte outside UTF-8;
// otherwise in the quoting of GNU's tools ('a'$'\n''b'), so that a name cannot break a line
// or send a terminal a command, and the shell takes the quoted form back as the same name.
std::string quotedForDisplay(std::string_view text);

}  // namespace korvante::tools
