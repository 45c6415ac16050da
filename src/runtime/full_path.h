// The full path of a file name, as the channels compare and keep it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvante {

// The longest full path the platform accepts, in bytes.
inline constexpr std::size_t maxFullPathLength = 4095;

// Whether the name starts at the root and so needs no current directory.
bool isAbsoluteName(std::string_view name);

// The full path of `name`: a relative name joined to `currentDirectory` (absolute), "." and
// ".." resolved, repeated separators merged, letters in upper case. Nothing when the name
// holds a character that file names may not hold (below 32, '"', one of +,:;<=>[]|, a
// wildcard) or when the full path is longer than `maxFullPathLength`.
std::optional<std::string> fullPath(std::string_view currentDirectory, std::string_view name);

}  // namespace korvante
