// Names as DOS found them: in any case, in the directory the name gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvante {

// The directory part of a name ("" for a name in the current directory, "/" kept).
std::string_view directoryPart(std::string_view name);

// The entry of the directory that `directory` has open for reading that `wanted` takes
// (`SpellingChoice`): "" when none matches, nullopt when the directory cannot be listed
// (`directory` -1 included). The descriptor is the listing's and is closed here.
std::optional<std::string> entryInAnyCase(int directory, std::string_view wanted);

}  // namespace korvante
