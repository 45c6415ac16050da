// Whole files read and written through the platform, as the program finds names: in any case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace korvante::tools {

// The file's bytes, or the condition that stopped the reading.
PlatformError readWholeFile(Platform& platform, std::string_view name, std::string& bytes);

// Writes `bytes` as the whole of the named file, creating it when it is missing. An existing
// file (found in any case) is replaced only with `replace`; otherwise `existed` is set and
// nothing is changed. A file created here is removed again when it could not be written whole.
PlatformError writeWholeFile(Platform& platform, std::string_view name,
                             const std::vector<std::uint8_t>& bytes, bool replace, bool& existed);

// Whether the two names reach one and the same existing file (a name in another case, a link).
bool sameFile(Platform& platform, std::string_view first, std::string_view second);

// Removes the file `name` that the tool created itself, as written; given by the tool's entry
// for its host, as the program's platform removes no file.
void removeMadeFile(std::string_view name);

// Why a file call failed, in the words of a Unix tool's message.
std::string_view reasonText(PlatformError error);

}  // namespace korvante::tools
