#include "tools/list_reading.h"

#include <array>
#include <cstdint>

#include "tools/tool_files.h"

namespace korvante::tools {

ReadList readUserList(Platform& platform, std::string_view name) {
  ReadList list;
  const auto opened = openForReading(platform, name);
  if (!opened.ok()) {
    list.readError = opened.error;
    return list;
  }
  UserListParser parser;
  std::array<std::uint8_t, 1 << 16> chunk;
  std::uint64_t position = 0;
  bool more = true;
  while (more) {
    const auto read = opened.value->readAt(position, chunk);
    if (!read.ok()) {
      list.readError = read.error;
      break;
    }
    position += read.value;
    const std::string_view bytes(reinterpret_cast<const char*>(chunk.data()), read.value);
    more = read.value > 0 && parser.take(bytes);
    if (read.value == 0) list.users = parser.finish();
  }
  const PlatformError closed = opened.value->close();
  if (list.readError == PlatformError::None) list.readError = closed;
  if (list.readError != PlatformError::None) list.users.reset();
  list.problem = parser.error();
  return list;
}

}  // namespace korvante::tools
