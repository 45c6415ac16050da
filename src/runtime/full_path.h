// The full path of a file name, as the channels compare and keep it.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "runtime/error_location.h"

namespace korvante {

// Whether the name holds only characters that DOS file names may hold: none below 32, no
// '"', none of +,:;<=>[]| and no wildcard.
bool isDosName(std::string_view name);

// The path a channel keeps for `name`: the host's full path, letters in upper case, so that
// two names of one path compare equal as they did on DOS. Raises "Bad file name" for a name
// that DOS refuses or a path too long for the host, and "Path not found" (or the critical
// error) when the current directory cannot be had.
std::string channelPathName(Platform& platform, const CallLocation& calls, std::string_view name);

}  // namespace korvante
