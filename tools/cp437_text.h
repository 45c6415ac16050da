// Code page 437, the report's character set, shown as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace korvante::tools {

// Every byte as its code page 437 character, in UTF-8; the bytes below 32 and 127 stay as
// they are (control characters such as CR and LF).
std::string utf8FromCp437(std::string_view bytes);

}  // namespace korvante::tools
