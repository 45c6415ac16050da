/*
 * Reads and writes whole files through the platform's handle calls and puts its errors into words.
 * A handle that was opened is closed on failure paths too, and an earlier error is kept over one
 * from the close. Writing first tries to open the file, which tells whether it exists, and creates
 * it only when it is missing. Errors go back to the caller as values.
 */
#include "tools/tool_files.h"

#include <optional>

namespace korvante::tools {
namespace {

// The close happens whatever came before. Its own error counts only when nothing failed earlier,
// so the caller learns the first cause.
PlatformError closeAfter(Platform& platform, FileHandle handle, PlatformError error) {
  const PlatformError closed = platform.closeFile(handle);
  return error != PlatformError::None ? error : closed;
}

// Writes `bytes` as the whole of the open file and closes it.
PlatformError writeAll(Platform& platform, FileHandle handle,
                       const std::vector<std::uint8_t>& bytes) {
  const WriteResult written = platform.write(handle, bytes);
  if (written.written < bytes.size()) {
    // A short write may come without an error, as when 100 of 740 bytes are taken; it is then
    // reported as a full disk.
    const PlatformError error =
        written.error != PlatformError::None ? written.error : PlatformError::DiskFull;
    return closeAfter(platform, handle, error);
  }
  // Cut behind the new contents: a longer old file leaves nothing of itself.
  return closeAfter(platform, handle, platform.truncateHere(handle));
}

}  // namespace

PlatformError readWholeFile(Platform& platform, std::string_view name, std::string& bytes) {
  const auto opened = platform.openFile(name, AccessMode::ReadOnly);
  if (!opened.ok()) return opened.error;
  // Cleared only after the open worked, so a file that cannot be opened leaves the caller's string
  // alone. After a read error it holds what was read until then.
  bytes.clear();
  std::uint8_t chunk[1 << 16];
  for (;;) {
    // The bytes held so far are also the next position, so short reads are harmless and only an
    // empty read ends the loop. A file of 70000 bytes can come as 65536, 4464 and 0.
    const auto read = platform.readAt(opened.value, bytes.size(), chunk);
    if (!read.ok()) return closeAfter(platform, opened.value, read.error);
    if (read.value == 0) break;
    bytes.append(chunk, chunk + read.value);
  }
  return closeAfter(platform, opened.value, PlatformError::None);
}

PlatformError writeWholeFile(Platform& platform, std::string_view name,
                             const std::vector<std::uint8_t>& bytes, bool replace, bool& existed) {
  existed = false;
  auto opened = platform.openFile(name, AccessMode::WriteOnly);
  if (opened.ok() && !replace) {
    // The open served only to learn that the file is there; it is closed again without a write.
    existed = true;
    return closeAfter(platform, opened.value, PlatformError::None);
  }
  // Only a missing file is created. Another error, such as denied access, passes through to the
  // return below, and nothing is removed then.
  const bool creating = opened.error == PlatformError::FileNotFound;
  if (creating) {
    const auto created = platform.createFile(name);
    if (!created.ok()) return created.error;
    // The new file is closed and opened again by name, so new and old files are written through
    // the same kind of handle. A failed close stands in for the open's result.
    const PlatformError closed = platform.closeFile(created.value);
    opened = closed == PlatformError::None ? platform.openFile(name, AccessMode::WriteOnly)
                                           : PlatformResult<FileHandle>{0, closed};
  }
  const PlatformError error = opened.ok() ? writeAll(platform, opened.value, bytes) : opened.error;
  // A shorter user file would read as a good one with fewer users: a file made here goes again.
  if (error != PlatformError::None && creating) removeMadeFile(name);
  return error;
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
  // The test of one comes first because two empty optionals compare equal: two missing files would
  // otherwise count as the same. Anything but a regular file also gives false.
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
  // Reached by Other and by a value outside the enumeration, so each error gets a text.
  return "the system refused it";
}

}  // namespace korvante::tools
