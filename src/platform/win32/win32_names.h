// Names and texts between the program's bytes and the wide strings of the Win32 API.
#pragma once

#include <string>
#include <string_view>

namespace korvante {

// The program's bytes are in the OEM code page, as DOS names and environments were; these are
// the two directions of that one conversion.
std::wstring wideText(std::string_view bytes);
std::string oemText(std::wstring_view text);

// The name as it stands in its directory, as on every host: the entry that `SpellingChoice`
// takes, else the name as given; only the last part of the name is looked up so.
std::wstring nameInDirectory(std::string_view name);

// The same for any code page of the host (CP_UTF8 for the companion tool's texts).
std::wstring wideFromCodePage(unsigned codePage, std::string_view bytes);
std::string textInCodePage(unsigned codePage, std::wstring_view text);

}  // namespace korvante
