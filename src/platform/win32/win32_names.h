// Names and texts between the program's bytes and the wide strings of the Win32 API.
#pragma once

#include <string>
#include <string_view>

namespace korvante {

// The program's bytes are in the OEM code page, as DOS names and environments were; these are
// the two directions of that one conversion.
std::wstring wideText(std::string_view bytes);
std::string oemText(std::wstring_view text);

// The same between UTF-8 and wide strings, for the companion tools' texts.
std::wstring wideFromUtf8(std::string_view bytes);
std::string utf8Text(std::wstring_view text);

}  // namespace korvante
