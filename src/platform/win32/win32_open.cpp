// The opens of files and the full path of a name through the Win32 file API. An open first
// looks at the file that the name reaches through a handle with no access to its data, and
// decides on that file whether the open is refused; only then is the access taken, on that
// same file.
#include "platform/win32/win32_open.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host_platform.h"
#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_host_file.h"
#include "platform/win32/win32_names.h"

namespace korvante {
namespace {

// DOS's default sharing: while a file is open, another program may read it but not write it,
// so a second run finds the report held (a sharing violation) and no handle for writing,
// under whatever name, reaches a file being read.
constexpr DWORD sharing = FILE_SHARE_READ;

// The longest name the Win32 API takes (UNICODE_STRING_MAX_CHARS), in UTF-16 units.
constexpr std::size_t longestPath = 32767;

// The kind of reparse point a name that was looked at as itself is, if it is one.
enum class Reparse : std::uint8_t { None, NameSurrogate, Other };

// What a look at a file found, before any access to its data was taken.
struct Look {
  OwnedHandle handle;  // with no access to the file's data, so no share mode is in play
  DWORD flags = 0;     // the open's flags, which the access's open takes over
  FileIdentity identity;
  bool readOnly = false;
  Reparse reparse = Reparse::None;
};

OpenedFile refused(PlatformError error) {
  return {nullptr, error};
}

// The identity of the file a handle reached and its read-only attribute; with `asItself`,
// also the kind of reparse point it is. Devices, pipes and consoles have no file index, and
// hold no data to lose either.
PlatformError learn(Look& look, bool asItself) {
  look.identity = {};
  look.readOnly = false;
  look.reparse = Reparse::None;
  if (::GetFileType(look.handle.get()) != FILE_TYPE_DISK) return PlatformError::None;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(look.handle.get(), &information)) return lastWin32Error();
  look.identity = {information.dwVolumeSerialNumber,
                   (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow,
                   (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0};
  look.readOnly = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (asItself && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      ::GetFileInformationByHandleEx(look.handle.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
    look.reparse =
        IsReparseTagNameSurrogate(tag.ReparseTag) ? Reparse::NameSurrogate : Reparse::Other;
  }
  return PlatformError::None;
}

// Looks at the file `name` reaches; with `asItself`, a reparse point is looked at as itself
// rather than as the file it leads to. A directory opens only with backup semantics, so
// without them it refuses every look, as it refuses every access.
PlatformResult<Look> lookAt(const std::wstring& name, bool asItself) {
  PlatformResult<Look> look;
  look.value.flags = asItself ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
  look.value.handle =
      OwnedHandle(::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, sharing, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | look.value.flags, nullptr));
  look.error = look.value.handle.valid() ? learn(look.value, asItself) : lastWin32Error();
  return look;
}

// The Win32 access an open takes. A regular file that is only read is opened for reading
// alone at its read-write step: when it can be read, DOS's ladder of read-write, write-only
// and read-only opens ends in a handle that reads it all the same, so no handle for writing
// (nor the close of one, which a host's file watchers see) reaches the user file. Its
// write-only step takes write access, as that step is only reached for a file that refused
// reading, which DOS then opened for writing only.
DWORD accessOf(const OpenIntent& intent, const FileIdentity& file) {
  switch (intent.access) {
    case AccessMode::ReadWrite:
      return intent.use == FileUse::Reading && file.regularFile ? GENERIC_READ
                                                                : GENERIC_READ | GENERIC_WRITE;
    case AccessMode::WriteOnly:
      return GENERIC_WRITE;
    case AccessMode::ReadOnly:
      break;
  }
  return GENERIC_READ;
}

// Takes `access` on the file that was looked at. A file on a disk is opened again from the
// look's own handle, which Windows guarantees to be the same file; Wine opens its host name
// again. A device, a pipe or a console cannot be opened so: the look lets it go first, as a
// device may take one open at a time, and it is opened by its name again. Either way the file
// reached must be the one the look decided on, or the open is refused.
PlatformResult<OwnedHandle> takeAccess(const std::wstring& name, Look& look, DWORD access) {
  Look taken;
  if (look.identity.regularFile) {
    taken.handle = OwnedHandle(::ReOpenFile(look.handle.get(), access, sharing, look.flags));
  } else {
    static_cast<void>(look.handle.close());
    taken.handle = OwnedHandle(::CreateFileW(name.c_str(), access, sharing, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL | look.flags, nullptr));
  }
  if (!taken.handle.valid()) return {{}, lastWin32Error()};
  if (const PlatformError error = learn(taken, false); error != PlatformError::None) {
    return {{}, error};
  }
  if (!(taken.identity == look.identity)) return {{}, PlatformError::AccessDenied};
  return {std::move(taken.handle), PlatformError::None};
}

// The handle's file object. A heap that gives no room for it leaves the handle with its
// owner, which closes it as the exception passes.
OpenedFile fileOf(OwnedHandle handle, const FileIdentity& identity) {
  auto state = std::make_unique<HostFile::State>(std::move(handle));
  return {std::make_unique<HostFile>(identity, std::move(state)), PlatformError::None};
}

// What the open decides on, as the look found it.
EntryFacts factsOf(const Look& look) {
  return {.identity = look.identity,
          .readOnlyAttribute = look.readOnly,
          .nameForAnotherFile = look.reparse == Reparse::NameSurrogate};
}

// The file a look reached, held by the look's handle until its access is taken.
class HandleLook final : public LookedEntry {
 public:
  HandleLook(std::wstring name, Look look)
      : LookedEntry(factsOf(look)), name_(std::move(name)), look_(std::move(look)) {}

  OpenedFile take(const OpenIntent& intent) override {
    auto opened = takeAccess(name_, look_, accessOf(intent, look_.identity));
    if (!opened.ok()) return refused(opened.error);
    return fileOf(std::move(opened.value), look_.identity);
  }

 private:
  std::wstring name_;
  Look look_;
};

// For writing, a name is looked at as itself first: a symbolic link or junction (a name for
// another file) is found, so nothing is written through it; any other reparse point, such as
// a file kept in the cloud, is looked at again as the file it stands for. Windows refuses a
// handle for writing to a file with the read-only attribute already, but a Windows emulation
// running as root may not. A file with other names (hard links) is written as on any host,
// unless it is one that the run opened before.
PlatformResult<std::unique_ptr<HandleLook>> lookAtEntry(const std::wstring& name, bool writes) {
  PlatformResult<Look> look = lookAt(name, writes);
  if (look.ok() && look.value.reparse == Reparse::Other) look = lookAt(name, false);
  if (!look.ok()) return {nullptr, look.error};
  // A heap that gives no room for the entry leaves the handle with the look, which closes it.
  return {std::make_unique<HandleLook>(name, std::move(look.value)), PlatformError::None};
}

}  // namespace

PlatformResult<std::string> HostPlatform::fullPath(std::string_view name) {
  const std::wstring wide = wideText(name);
  if (wide.size() > longestPath) return {{}, PlatformError::NameTooLong};
  const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring buffer(size, L'\0');
  const DWORD length =
      size == 0 ? 0 : ::GetFullPathNameW(wide.c_str(), size, buffer.data(), nullptr);
  if (length == 0 || length >= size) return {{}, lastWin32Error()};
  if (length > longestPath) return {{}, PlatformError::NameTooLong};
  buffer.resize(length);
  std::string path = oemText(buffer);
  // "C:\DATA\" names the directory "C:\DATA"; a drive's root keeps its separator, as "C:"
  // alone would name the drive's current directory.
  const auto isDriveRoot = [&] { return path.size() == 3 && path[1] == ':'; };
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') && !isDriveRoot()) {
    path.pop_back();
  }
  return {path, PlatformError::None};
}

OpenedFile HostPlatform::createFile(std::string_view name) {
  const std::wstring wide = nameInDirectory(name);
  // Only a new entry is made, so that nothing is created through a link, dangling or not: Wine
  // shows a host's symbolic link as the file it leads to, and would create a missing one.
  Look created;
  created.handle =
      OwnedHandle(::CreateFileW(wide.c_str(), GENERIC_WRITE, sharing, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (created.handle.valid()) {
    const PlatformError error = learn(created, false);
    if (error != PlatformError::None) return refused(creationCondition(error));
    return fileOf(std::move(created.handle), created.identity);
  }
  const DWORD error = ::GetLastError();
  if (!isNameTaken(error)) return refused(creationCondition(fromWin32Error(error)));
  // Made by someone else since the open that found it missing: left as it is, but opened for
  // writing as DOS's creation opened it, so that a file another program writes, or a read-only
  // one, refuses the creation as it refused DOS's. A name that stands but leads to no file is a
  // dangling link.
  OpenedFile existing = openFile(name, {AccessMode::WriteOnly, FileUse::Output, {}});
  if (existing.error == PlatformError::FileNotFound) existing.error = PlatformError::AccessDenied;
  existing.error = creationCondition(existing.error);
  return existing;
}

LookedAt lookAtName(const std::wstring& name, const OpenIntent& intent) {
  auto look = lookAtEntry(name, intent.access != AccessMode::ReadOnly);
  return {std::move(look.value), look.error};
}

LookedAt HostPlatform::lookAt(std::string_view name, const OpenIntent& intent) {
  return lookAtName(nameInDirectory(name), intent);
}

}  // namespace korvante
