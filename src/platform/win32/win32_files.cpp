// Plain files, devices and the current directory through the Win32 file API.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/spelling_choice.h"
#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_names.h"
#include "platform/win32/win32_platform.h"

namespace korvante {
namespace {

// Kernel handles keep to 32 significant bits so that 32- and 64-bit processes can share them;
// the platform's integer handle holds one unchanged.
HANDLE toHandle(FileHandle handle) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle));
}

FileHandle fromHandle(HANDLE handle) {
  return static_cast<FileHandle>(reinterpret_cast<std::intptr_t>(handle));
}

// DOS's default sharing: while a file is open, another program may read it but not write it,
// so a second run finds the report held (a sharing violation) and no handle for writing,
// under whatever name, reaches a file being read.
constexpr DWORD sharing = FILE_SHARE_READ;

// One Win32 call moves at most this much; larger requests take several.
constexpr std::size_t largestTransfer = 1u << 30;

// A handle that can write never reaches a file with the read-only attribute: Windows refuses
// it already, but a Windows emulation running as root may not. A file with other names (hard
// links) is written as on any host; the channels keep the user file from taking output.
bool refusesWriting(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileType(handle) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(handle, &information)) {
    return false;
  }
  return (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// The kind of reparse point a handle opened as itself, if it is one.
enum class Reparse : std::uint8_t { None, NameSurrogate, Other };

Reparse reparseOf(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (::GetFileType(handle) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) ||
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return Reparse::None;
  }
  return IsReparseTagNameSurrogate(tag.ReparseTag) ? Reparse::NameSurrogate : Reparse::Other;
}

// The open of `name`, with the Win32 error code of a failure beside its condition.
struct CheckedOpen {
  PlatformResult<FileHandle> result;
  DWORD win32Error = ERROR_SUCCESS;
};

CheckedOpen failedOpen() {
  const DWORD error = ::GetLastError();
  return {{-1, fromWin32Error(error)}, error};
}

// The name as it stands in its directory, as on every host: the entry that `SpellingChoice`
// takes, else the name as given. Windows finds a name in any case itself, but not in
// a case-sensitive directory, and under Wine, where two spellings may stand side by side, its
// choice is not the first. Only the last part of the name is looked up so.
std::wstring nameInDirectory(std::string_view name) {
  const std::wstring wide = wideText(name);
  const auto separator = wide.find_last_of(L"\\/:");
  const std::wstring directory =
      separator == std::wstring::npos ? std::wstring() : wide.substr(0, separator + 1);
  const std::wstring_view wanted = std::wstring_view(wide).substr(directory.size());
  if (wanted.empty()) return wide;
  WIN32_FIND_DATAW entry{};
  const HANDLE search = ::FindFirstFileExW((directory + L"*").c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return wide;
  // Compared as the API gives them, never through the code page, whose best fit would make a
  // letter it lacks a look-alike ASCII letter.
  SpellingChoice<wchar_t> choice(wanted);
  while (choice.offer(entry.cFileName) && ::FindNextFileW(search, &entry)) {
  }
  ::FindClose(search);
  return choice.chosen().empty() ? wide : directory + choice.chosen();
}

CheckedOpen openChecked(std::string_view name, DWORD access, DWORD disposition) {
  const std::wstring wide = nameInDirectory(name);
  const bool writes = (access & GENERIC_WRITE) != 0;
  // A directory opens only with backup semantics, so without them it refuses every access.
  // For writing, a name opens as itself first: a symbolic link or junction (a name for another
  // file) is refused, so nothing is created or written through it; any other reparse point,
  // such as a file kept in the cloud, is opened again as the file it stands for.
  HANDLE handle =
      ::CreateFileW(wide.c_str(), access, sharing, nullptr, disposition,
                    FILE_ATTRIBUTE_NORMAL | (writes ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failedOpen();
  if (writes) {
    const Reparse reparse = reparseOf(handle);
    if (reparse == Reparse::Other) {
      ::CloseHandle(handle);
      handle = ::CreateFileW(wide.c_str(), access, sharing, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE) return failedOpen();
    }
    if (reparse == Reparse::NameSurrogate || refusesWriting(handle)) {
      ::CloseHandle(handle);
      return {{-1, PlatformError::AccessDenied}};
    }
  }
  return {{fromHandle(handle), PlatformError::None}};
}

PlatformResult<std::size_t> readAtOffsets(HANDLE handle, std::uint64_t position,
                                          std::span<std::uint8_t> destination) {
  std::size_t done = 0;
  while (done < destination.size()) {
    const std::uint64_t at = position + done;
    OVERLAPPED offset{};
    offset.Offset = static_cast<DWORD>(at);
    offset.OffsetHigh = static_cast<DWORD>(at >> 32);
    const auto chunk = static_cast<DWORD>(std::min(destination.size() - done, largestTransfer));
    DWORD got = 0;
    if (!::ReadFile(handle, destination.data() + done, chunk, &got, &offset)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      return {done, fromWin32Error(error)};
    }
    if (got == 0) break;
    done += got;
  }
  return {done, PlatformError::None};
}

bool isDiskFile(HANDLE handle) {
  return ::GetFileType(handle) == FILE_TYPE_DISK;
}

}  // namespace

PlatformResult<std::string> Win32Platform::fullPath(std::string_view name) {
  const std::wstring wide = wideText(name);
  const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring buffer(size, L'\0');
  const DWORD length =
      size == 0 ? 0 : ::GetFullPathNameW(wide.c_str(), size, buffer.data(), nullptr);
  if (length == 0 || length >= size) {
    return {{}, fullPathErrorFromWin32(::GetLastError())};
  }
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

PlatformResult<FileHandle> Win32Platform::createFile(std::string_view name) {
  // Only a new entry is made, so that nothing is created through a link, dangling or not: Wine
  // shows a host's symbolic link as the file it leads to, and would create a missing one.
  CheckedOpen created = openChecked(name, GENERIC_WRITE, CREATE_NEW);
  if (created.win32Error == ERROR_FILE_EXISTS || created.win32Error == ERROR_ALREADY_EXISTS) {
    // Made by someone else since the open that found it missing: left as it is. A name that
    // stands but leads to no file is a dangling link.
    created = openChecked(name, GENERIC_WRITE, OPEN_EXISTING);
    if (created.result.error == PlatformError::FileNotFound) {
      created.result.error = PlatformError::AccessDenied;
    }
  }
  created.result.error = creationCondition(created.result.error);
  return created.result;
}

PlatformResult<FileHandle> Win32Platform::openFile(std::string_view name, AccessMode mode) {
  const DWORD access = mode == AccessMode::ReadWrite   ? GENERIC_READ | GENERIC_WRITE
                       : mode == AccessMode::WriteOnly ? GENERIC_WRITE
                                                       : GENERIC_READ;
  return openChecked(name, access, OPEN_EXISTING).result;
}

PlatformError Win32Platform::closeFile(FileHandle handle) {
  return ::CloseHandle(toHandle(handle)) ? PlatformError::None : lastWin32Error();
}

PlatformResult<FileIdentity> Win32Platform::fileIdentity(FileHandle handle) {
  // Devices, pipes and consoles have no file index; they hold no data to lose either.
  if (!isDiskFile(toHandle(handle))) return {{}, PlatformError::None};
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(toHandle(handle), &information)) return {{}, lastWin32Error()};
  return {{information.dwVolumeSerialNumber,
           (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow,
           (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0},
          PlatformError::None};
}

PlatformResult<std::size_t> Win32Platform::readAt(FileHandle handle, std::uint64_t position,
                                                  std::span<std::uint8_t> destination) {
  // A positioned read moves the file pointer of a synchronous handle; the platform's reads
  // leave the position of the writes alone, so it is put back afterwards.
  LARGE_INTEGER current{};
  const LARGE_INTEGER noMove{};
  const bool positionKept =
      ::SetFilePointerEx(toHandle(handle), noMove, &current, FILE_CURRENT) != 0;
  const auto result = readAtOffsets(toHandle(handle), position, destination);
  if (positionKept) ::SetFilePointerEx(toHandle(handle), current, nullptr, FILE_BEGIN);
  return result;
}

WriteResult Win32Platform::write(FileHandle handle, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto chunk = static_cast<DWORD>(std::min(bytes.size() - done, largestTransfer));
    DWORD written = 0;
    if (!::WriteFile(toHandle(handle), bytes.data() + done, chunk, &written, nullptr)) {
      return {done, lastWin32Error()};
    }
    if (written == 0) break;
    done += written;
  }
  return {done, PlatformError::None};
}

PlatformResult<std::uint64_t> Win32Platform::fileLength(FileHandle handle) {
  // A device has no length; DOS gave 0 for one as well.
  if (!isDiskFile(toHandle(handle))) return {0, PlatformError::None};
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(toHandle(handle), &size)) return {0, lastWin32Error()};
  return {static_cast<std::uint64_t>(size.QuadPart), PlatformError::None};
}

PlatformError Win32Platform::truncateHere(FileHandle handle) {
  // DOS cut with a write of zero bytes, which leaves a device alone.
  if (!isDiskFile(toHandle(handle))) return PlatformError::None;
  return ::SetEndOfFile(toHandle(handle)) ? PlatformError::None : lastWin32Error();
}

}  // namespace korvante
