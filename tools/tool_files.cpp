#include "tools/tool_files.h"

#include <optional>

namespace korvante::tools {
namespace {

PlatformError closeAfter(Platform& platform, FileHandle handle, PlatformError error) {
  const PlatformError closed = platform.closeFile(handle);
  return error != PlatformError::None ? error : closed;
}

}  // namespace

PlatformError writeIntoDevice(Platform& platform, std::string_view name,
                              const std::vector<std::uint8_t>& bytes) {
  const auto opened = platform.openFile(name, AccessMode::WriteOnly);
  if (!opened.ok()) return opened.error;
  const PlatformError error = writeCondition(platform.write(opened.value, bytes), bytes.size());
  return closeAfter(platform, opened.value, error);
}

bool sameFile(Platform& platform, std::string_view first, std::string_view second) {
  const auto identity = [&](std::string_view name) -> std::optional<FileIdentity> {
    const auto opened = platform.openFile(name, AccessMode::ReadOnly);
    if (!opened.ok()) return std::nullopt;
    const auto known = platform.fileIdentity(opened.value);
    static_cast<void>(platform.closeFile(opened.value));
    if (!known.ok()) return std::nullopt;
    return known.value;
  };
  const auto one = identity(first);
  return one && one->regularFile && one == identity(second);
}

std::string_view reasonText(PlatformError error) {
  const PlatformErrorText* text = platformErrorText(error);
  return text != nullptr ? text->meaning : platformErrorText(PlatformError::Other)->meaning;
}

}  // namespace korvante::tools
