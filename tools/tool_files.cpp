/*
 * Opens files for reading through the platform, compares two names by the identity of what they
 * open, and turns a failure into words, where a fault found in the path outranks the error
 * condition.
 */
#include "tools/tool_files.h"

#include <optional>

namespace korvante::tools {

OpenedFile openForReading(Platform& platform, std::string_view name) {
  return platform.openFile(name, {AccessMode::ReadOnly, FileUse::Reading, {}});
}

ToolFileError openFailure(ToolPlatform& tool, std::string_view name, PlatformError error) {
  // The path is examined only when the error means that no file was reached; otherwise None leaves
  // the wording to the condition.
  return {error, reachedNoFile(error) ? tool.pathFault(name) : PathFault::None};
}

bool sameFile(Platform& platform, std::string_view first, std::string_view second) {
  const auto identity = [&](std::string_view name) -> std::optional<FileIdentity> {
    const auto opened = openForReading(platform, name);
    if (!opened.ok()) return std::nullopt;
    return opened.value->identity();
  };
  const auto one = identity(first);
  // Two failed opens would compare equal as nullopt, so the first must have succeeded. The second
  // name is opened only if the first is a regular file.
  return one && one->regularFile && one == identity(second);
}

std::string_view reasonText(const ToolFileError& error) {
  switch (error.fault) {
    case PathFault::None:
      break;
    case PathFault::MissingDirectory:
      return platformErrorText(PlatformError::PathNotFound)->meaning;
    case PathFault::LinkLoop:
      return "too many levels of symbolic links in its path";
    case PathFault::NotADirectory:
      return "a part of its path is a file, not a directory";
    case PathFault::NameTooLong:
      return platformErrorText(PlatformError::NameTooLong)->meaning;
  }
  const PlatformErrorText* text = platformErrorText(error.condition);
  return text != nullptr ? text->meaning : platformErrorText(PlatformError::Other)->meaning;
}

}  // namespace korvante::tools
