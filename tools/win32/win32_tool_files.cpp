// The user file written whole on Windows: a new file beside the old one, flushed, then moved
// over the name with MoveFileExW. Without MOVEFILE_REPLACE_EXISTING the move fails where a file
// has the name, in one step; with it the old file is replaced whole (on NTFS the move is one
// step of the file system; on FAT a crash in the middle can leave the new file under its own
// name and no file under the target's, never a part of either).
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_names.h"
#include "tools/tool_files.h"

namespace korvante::tools {
namespace {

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

class NewFile {
 public:
  explicit NewFile(const std::wstring& target)
      : path_(target + L".new-" + std::to_wstring(::GetCurrentProcessId())) {
    static const bool guarded = [] {
      ::InitializeCriticalSection(&newFileGuard);
      return ::SetConsoleCtrlHandler(removeNewFile, TRUE) != 0;
    }();
    static_cast<void>(guarded);
    // Shared for deletion, so that the console handler can remove it while it is open.
    handle_ = ::CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) return;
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

  bool made() const { return handle_ != INVALID_HANDLE_VALUE; }

  // Writes and flushes all of `bytes`, then closes the file.
  PlatformError write(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
      DWORD written = 0;
      if (!::WriteFile(handle_, bytes.data() + done, chunk, &written, nullptr)) {
        return lastWin32Error();
      }
      if (written == 0) break;
      done += written;
    }
    if (const PlatformError shortWrite = writeCondition({done, PlatformError::None}, bytes.size());
        shortWrite != PlatformError::None) {
      return shortWrite;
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
};

}  // namespace

PlatformError writeWholeFile(Platform& platform, std::string_view name,
                             const std::vector<std::uint8_t>& bytes, bool replace, bool& existed) {
  existed = false;
  const std::wstring target = nameInDirectory(name);
  // The old file, held so that no other program writes it until the new one has its name; it
  // may be replaced meanwhile (shared for deletion).
  HANDLE old = ::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD openError = ::GetLastError();
  if (old == INVALID_HANDLE_VALUE && fromWin32Error(openError) != PlatformError::FileNotFound) {
    return fromWin32Error(openError);
  }
  const auto closeOld = [&](PlatformError error) {
    if (old != INVALID_HANDLE_VALUE) ::CloseHandle(old);
    return error;
  };
  if (old != INVALID_HANDLE_VALUE && !replace) {
    existed = true;
    return closeOld(PlatformError::None);
  }
  if (old != INVALID_HANDLE_VALUE && ::GetFileType(old) != FILE_TYPE_DISK) {
    ::CloseHandle(old);
    return writeIntoDevice(platform, name, bytes);
  }
  if (old != INVALID_HANDLE_VALUE) {
    // The read-only attribute refuses the replacement as it refuses writing.
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        refusedAsReadOnly(AccessMode::WriteOnly, (attributes & FILE_ATTRIBUTE_READONLY) != 0)) {
      return closeOld(PlatformError::AccessDenied);
    }
  }
  NewFile made(target);
  if (!made.made()) return closeOld(lastWin32Error());
  if (const PlatformError error = made.write(bytes); error != PlatformError::None) {
    return closeOld(error);
  }
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  DWORD error = made.moveInto(target, flags);
  // A host that replaces no file another handle has open: the old file is let go only now,
  // whole, and the move made again.
  if (old != INVALID_HANDLE_VALUE && error != 0) {
    ::CloseHandle(old);
    old = INVALID_HANDLE_VALUE;
    error = made.moveInto(target, flags);
  }
  // Made by another program since it was found missing: left as it is.
  if (!replace && isNameTaken(error)) {
    existed = true;
    return closeOld(PlatformError::None);
  }
  return closeOld(error == 0 ? PlatformError::None : fromWin32Error(error));
}

}  // namespace korvante::tools
