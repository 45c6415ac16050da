// Names and texts between the program's bytes and the wide strings of the Win32 API.
#pragma once

#include <string>
#include <string_view>

namespace korvante {

// The program's bytes are in the OEM code page, as DOS names and environments were; these are
// the two directions of that one conversion.
std::wstring wideText(std::string_view bytes);
std::string oemText(std::wstring_view text);

// The same for any code page of the host (CP_UTF8 for the companion tool's texts).
std::wstring wideFromCodePage(unsigned codePage, std::string_view bytes);
std::string textInCodePage(unsigned codePage, std::wstring_view text);

}  // namespace korvante
