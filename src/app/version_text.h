// What --version says, in the GNU form, for the program and its tools alike.
#pragma once

#include <string>
#include <string_view>

namespace korvante {

// The name and version, the copyright, the licence and the warranty, each line ended by
// `lineEnd`.
std::string versionText(std::string_view programName, std::string_view lineEnd);

}  // namespace korvante
