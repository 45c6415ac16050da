// The two command lines that do not start a run: the help and the version.
#pragma once

#include <span>

namespace korvante {

class Platform;

// `commandLine` is main's argv: the program's name, then its arguments. When the one argument
// is exactly "--help" or "--version" (on Windows "/?" too, for the help), writes that text to
// standard output and gives true; the program then ends with 0, nothing opened. Any other
// command line gives false, and the run takes place as it always did: DOS callers pass what
// they pass.
bool answerInformationRequest(Platform& platform, std::span<char* const> commandLine);

}  // namespace korvante
