// korvante-users: lists a user file as korvante counts it, and makes user files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/tool_platform.h"

namespace korvante::tools {

// The status of a run whose standard output lost its reader (`| head`): a POSIX shell's for a
// tool that SIGPIPE ended, which the POSIX entry makes true by ending so.
inline constexpr int readerGoneStatus = 128 + 13;

// Runs the tool on the arguments after its name, given in the bytes the platform takes names
// in; returns the exit status: 0, 1 for a failure (memory that runs out included), 2 for a bad
// command line, or readerGoneStatus, with nothing said.
int korvanteUsers(Platform& host, ToolPlatform& tool, const std::vector<std::string>& arguments);

// The bad command line of an argument that has no bytes in the platform's names, `shown` in
// UTF-8; returns its exit status, 2.
int refuseUnnamableArgument(ToolPlatform& tool, std::string_view shown);

}  // namespace korvante::tools
