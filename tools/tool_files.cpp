#include "tools/tool_files.h"

#include <optional>

namespace korvante::tools {

OpenedFile openForReading(Platform& platform, std::string_view name) {
  return platform.openFile(name, {AccessMode::ReadOnly, FileUse::Reading, {}});
}

PlatformError writeIntoDevice(Platform& platform, std::string_view name,
                              const std::vector<std::uint8_t>& bytes) {
  const auto opened = platform.openFile(name, {AccessMode::WriteOnly, FileUse::Output, {}});
  if (!opened.ok()) return opened.error;
  const PlatformError error = writeCondition(opened.value->write(bytes), bytes.size());
  const PlatformError closed = opened.value->close();
  return error != PlatformError::None ? error : closed;
}

bool sameFile(Platform& platform, std::string_view first, std::string_view second) {
  const auto identity = [&](std::string_view name) -> std::optional<FileIdentity> {
    const auto opened = openForReading(platform, name);
    if (!opened.ok()) return std::nullopt;
    return opened.value->identity();
  };
  const auto one = identity(first);
  return one && one->regularFile && one == identity(second);
}

std::string_view reasonText(PlatformError error) {
  const PlatformErrorText* text = platformErrorText(error);
  return text != nullptr ? text->meaning : platformErrorText(PlatformError::Other)->meaning;
}

}  // namespace korvante::tools
