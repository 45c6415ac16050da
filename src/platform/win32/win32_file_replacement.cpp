// A user file written whole on Windows: the old file held by the program's own open, a new
// file beside it, flushed, then moved over the name with MoveFileExW. Without
// MOVEFILE_REPLACE_EXISTING the move fails where a file has the name, in one step; with it the
// old file is replaced whole (on NTFS the move is one step of the file system; on FAT a crash
// in the middle can leave the new file under its own name and no file under the target's,
// never a part of either).
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/tool_platform.h"
#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_names.h"
#include "platform/win32/win32_open.h"

namespace korvante {
namespace {

// The longest name of a directory entry, in UTF-16 units.
constexpr std::size_t longestEntryName = 255;

// The new file's wide name while it is not yet in place, for the console handler, which runs
// on a thread of its own; empty when there is none.
CRITICAL_SECTION newFileGuard;
std::wstring* newFileName = nullptr;

BOOL WINAPI removeNewFile(DWORD) {
  ::EnterCriticalSection(&newFileGuard);
  if (newFileName != nullptr) ::DeleteFileW(newFileName->c_str());
  ::LeaveCriticalSection(&newFileGuard);
  // The default handler ends the process next.
  return FALSE;
}

// The new file's name beside `target`: the target's name and ".new-" with the process's
// number, the target's part cut so that the whole fits in a directory entry.
std::wstring newFileNameFor(const std::wstring& target) {
  const std::size_t separator = target.find_last_of(L"\\/:");
  const std::size_t baseAt = separator == std::wstring::npos ? 0 : separator + 1;
  const std::wstring suffix = L".new-" + std::to_wstring(::GetCurrentProcessId());
  const std::size_t room = longestEntryName - suffix.size();
  return target.substr(0, baseAt) + target.substr(baseAt, room) + suffix;
}

class NewFile {
 public:
  explicit NewFile(const std::wstring& target) : path_(newFileNameFor(target)) {
    static const bool guarded = [] {
      ::InitializeCriticalSection(&newFileGuard);
      return ::SetConsoleCtrlHandler(removeNewFile, TRUE) != 0;
    }();
    static_cast<void>(guarded);
    // Shared for deletion, so that the console handler can remove it while it is open.
    handle_ = ::CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
      error_ = creationCondition(lastWin32Error());
      return;
    }
    ::EnterCriticalSection(&newFileGuard);
    newFileName = &path_;
    ::LeaveCriticalSection(&newFileGuard);
  }
  ~NewFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    ::EnterCriticalSection(&newFileGuard);
    if (newFileName == &path_) {
      ::DeleteFileW(path_.c_str());
      newFileName = nullptr;
    }
    ::LeaveCriticalSection(&newFileGuard);
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // The condition of a creation that failed.
  PlatformError error() const { return error_; }

  // Writes and flushes all of `bytes`, then closes the file.
  PlatformError write(std::span<const std::uint8_t> bytes) {
    if (const PlatformError error =
            writeCondition(writeAll(handle_, bytes, std::size_t{1} << 20), bytes.size());
        error != PlatformError::None) {
      return error;
    }
    const bool flushed = ::FlushFileBuffers(handle_) != 0;
    const PlatformError error = flushed ? PlatformError::None : lastWin32Error();
    ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return error;
  }

  // Moves the new file to `target`; the console handler can no longer remove it after.
  // 0 or the Win32 error of the move.
  DWORD moveInto(const std::wstring& target, DWORD flags) {
    ::EnterCriticalSection(&newFileGuard);
    const bool moved = ::MoveFileExW(path_.c_str(), target.c_str(), flags) != 0;
    const DWORD error = moved ? 0 : ::GetLastError();
    if (moved) newFileName = nullptr;
    ::LeaveCriticalSection(&newFileGuard);
    return error;
  }

 private:
  std::wstring path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  PlatformError error_ = PlatformError::None;
};

// Where the path's root ("C:\\", "\\") ends: the parts after it are the ones looked at.
std::size_t rootLength(const std::wstring& path) {
  const std::size_t drive = path.size() >= 2 && path[1] == L':' ? 2 : 0;
  return std::min(path.find_first_not_of(L"\\/", drive), path.size());
}

}  // namespace

ReplacementResult HostToolPlatform::replaceFile(std::string_view name,
                                                std::span<const std::uint8_t> bytes, bool replace) {
  const std::wstring target = nameInDirectory(name);
  const auto failed = [&](PlatformError error) -> ReplacementResult {
    return {{error, reachedNoFile(error) ? pathFault(name) : PathFault::None}};
  };
  // The old file, held as the program's open holds it: for output, refused where an output
  // open is refused, and written by no other program until the new one has its name.
  const OpenIntent intent =
      replace ? OpenIntent{AccessMode::WriteOnly, FileUse::Output, {}} : OpenIntent{};
  OpenedFile old{nullptr, PlatformError::None};
  {
    // The look's own handle goes once the access is taken: it shares no deletion either.
    const LookedAt look = lookAtName(target, intent);
    old = look.ok() ? openLooked(*look.value, intent) : OpenedFile{nullptr, look.error};
  }
  if (!old.ok() && old.error != PlatformError::FileNotFound) return failed(old.error);
  if (old.ok() && !replace) return {{}, true};
  if (old.ok() && !old.value->identity().regularFile) {
    // A device holds no file to replace: written as it is.
    const PlatformError error = writeCondition(old.value->write(bytes), bytes.size());
    const PlatformError closed = old.value->close();
    return failed(error != PlatformError::None ? error : closed);
  }
  NewFile made(target);
  if (made.error() != PlatformError::None) return failed(made.error());
  if (const PlatformError error = made.write(bytes); error != PlatformError::None) {
    return failed(error);
  }
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  DWORD error = made.moveInto(target, flags);
  // Windows replaces no file that another handle has open without sharing its deletion: the
  // old file is let go only now, whole, and the move made again.
  if (old.ok() && error != 0) {
    static_cast<void>(old.value->close());
    old.value.reset();
    error = made.moveInto(target, flags);
  }
  // Made by another program since it was found missing: left as it is.
  if (!replace && isNameTaken(error)) return {{}, true};
  return failed(error == 0 ? PlatformError::None : fromWin32Error(error));
}

// Windows says that the path was not found for a missing directory and for a file used as one
// alike, and Wine that a file was not found for a name longer than an entry's may be: each part
// of the path is looked at in turn, as far as one is too long, missing, or a file.
PathFault HostToolPlatform::pathFault(std::string_view name) {
  const std::wstring path = nameInDirectory(name);
  for (std::size_t start = rootLength(path); start < path.size();) {
    const std::size_t end = std::min(path.find_first_of(L"\\/", start), path.size());
    if (end - start > longestEntryName) return PathFault::NameTooLong;
    if (end == path.size()) break;
    const DWORD attributes = ::GetFileAttributesW(path.substr(0, end).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      return ::GetLastError() == ERROR_CANT_RESOLVE_FILENAME ? PathFault::LinkLoop
                                                             : PathFault::MissingDirectory;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return PathFault::NotADirectory;
    start = std::min(path.find_first_not_of(L"\\/", end), path.size());
  }
  return PathFault::None;
}

}  // namespace korvante
