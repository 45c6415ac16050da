#include "tools/tool_files.h"

#include <optional>

namespace korvante::tools {
namespace {

PlatformError closeAfter(Platform& platform, FileHandle handle, PlatformError error) {
  const PlatformError closed = platform.closeFile(handle);
  return error != PlatformError::None ? error : closed;
}

}  // namespace

PlatformError readWholeFile(Platform& platform, std::string_view name, std::string& bytes) {
  const auto opened = platform.openFile(name, AccessMode::ReadOnly);
  if (!opened.ok()) return opened.error;
  bytes.clear();
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const auto read = platform.readAt(opened.value, bytes.size(), chunk);
    if (!read.ok()) return closeAfter(platform, opened.value, read.error);
    if (read.value == 0) break;
    bytes.append(chunk, chunk + read.value);
  }
  return closeAfter(platform, opened.value, PlatformError::None);
}

PlatformError writeIntoDevice(Platform& platform, std::string_view name,
                              const std::vector<std::uint8_t>& bytes) {
  const auto opened = platform.openFile(name, AccessMode::WriteOnly);
  if (!opened.ok()) return opened.error;
  const WriteResult written = platform.write(opened.value, bytes);
  PlatformError error = written.error;
  if (error == PlatformError::None && written.written < bytes.size()) {
    error = PlatformError::DiskFull;
  }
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
  switch (error) {
    case PlatformError::None:
      return "no error";
    case PlatformError::PathNotFound:
      return "a directory of its path does not exist";
    case PlatformError::FileNotFound:
      return "no such file";
    case PlatformError::NameTooLong:
      return "the name is too long";
    case PlatformError::AccessDenied:
      return "access denied (a directory, a read-only file or no permission)";
    case PlatformError::SharingViolation:
      return "in use by another program";
    case PlatformError::LockViolation:
      return "locked by another program";
    case PlatformError::DirectoryFull:
      return "no room for a new entry in its directory";
    case PlatformError::NoFreeHandle:
      return "too many open files";
    case PlatformError::DiskFull:
      return "the disk is full";
    case PlatformError::WriteProtected:
      return "on a read-only file system";
    case PlatformError::UnknownUnit:
      return "no such device";
    case PlatformError::NotReady:
      return "the device is not ready";
    case PlatformError::UnknownMedia:
      return "a medium of an unknown type";
    case PlatformError::WriteFault:
      return "the device refused the write";
    case PlatformError::DeviceFailure:
      return "input/output error";
    case PlatformError::Other:
      break;
  }
  return "the system refused it";
}

}  // namespace korvante::tools
