// Files the tool reads and writes through the platform, found as the program finds names: in
// any case.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace korvante::tools {

// Writes `bytes` as the whole of the named file, found in any case, creating it when it is
// missing. A reader sees the old file or the whole new one, never a part: the new file is
// written beside it, synced, and only then takes the name. An existing file is replaced only
// with `replace`; otherwise `existed` is set and nothing is changed, even when another program
// makes the name at the same moment. The old file stays whole and locked against other writers
// until the new one has its name. A failure, or an interrupt, terminate or hang-up signal,
// leaves nothing new behind. A device or FIFO is written as it is. Given by the tool's entry
// for its host.
PlatformError writeWholeFile(Platform& platform, std::string_view name,
                             const std::vector<std::uint8_t>& bytes, bool replace, bool& existed);

// Opens the named file for the tool to read, with nothing asked but reading.
OpenedFile openForReading(Platform& platform, std::string_view name);

// Writes `bytes` into the device or FIFO `name`, which holds no file to replace.
PlatformError writeIntoDevice(Platform& platform, std::string_view name,
                              const std::vector<std::uint8_t>& bytes);

// Whether the two names reach one and the same existing file (a name in another case, a link).
bool sameFile(Platform& platform, std::string_view first, std::string_view second);

// Why a file call failed, in the words of a Unix tool's message.
std::string_view reasonText(PlatformError error);

}  // namespace korvante::tools
