// Full paths in POSIX syntax: a leading '/', '/' between the directories, no "." or "..".
// Shared by both hosts' builds, as the tests' fake platform speaks this syntax everywhere.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvante {

// The longest full path a POSIX host takes, in bytes (PATH_MAX less its terminating zero).
inline constexpr std::size_t maxPosixPathLength = 4095;

// Whether the name starts at the root and so needs no current directory.
bool isAbsolutePosixName(std::string_view name);

// The full path of `name`: a relative name joined to `currentDirectory` (absolute), "." and
// ".." resolved (".." at the root stays there), repeated separators merged, no trailing one
// but the root's. Nothing when the path is longer than `maxPosixPathLength`.
std::optional<std::string> joinedPosixPath(std::string_view currentDirectory,
                                           std::string_view name);

}  // namespace korvante
