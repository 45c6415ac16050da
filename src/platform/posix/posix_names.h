// Names as DOS found them: in any case, in the directory the name gives.
#pragma once

#include <string>
#include <string_view>

namespace korvante {

// The directory part of a name ("" for a name in the current directory, "/" kept).
std::string_view directoryPart(std::string_view name);

// The directory to list for a name's last part: its directory part, or ".".
std::string directoryToList(std::string_view name);

// The name as it stands in its directory: the exact spelling when an entry has it, else the
// entry that matches without regard to ASCII case (the first in byte order when several do),
// else the name as given; only the last part of the name is looked up so.
std::string nameInDirectory(std::string_view name);

}  // namespace korvante
