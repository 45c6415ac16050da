// Scratch directories on Windows, in the user's temporary directory.
#include "support/scratch_directory.h"

#include <windows.h>

#include <filesystem>
#include <stdexcept>

namespace korvante::testing {
namespace {

std::wstring widePath(const std::string& path) {
  return std::filesystem::path(path).wstring();
}

// Opens an existing file for writing at `offset`, as a test prepares it.
void writeAt(const std::string& path, std::uint64_t offset, std::string_view bytes, bool cutThere) {
  const HANDLE file =
      ::CreateFileW(widePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    cutThere ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  if (cutThere) {
    // Sparse where the file system can (NTFS), so that a long file costs no room and no time
    // for its zeros; Wine's files on the host are sparse anyway.
    DWORD returned = 0;
    ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  }
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(offset);
  DWORD written = 0;
  const bool done = ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
                    (cutThere ? ::SetEndOfFile(file) != 0
                              : ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()),
                                            &written, nullptr) != 0 &&
                                    written == bytes.size());
  ::CloseHandle(file);
  if (!done) throw std::runtime_error("cannot write " + path);
}

}  // namespace

// The run-time takes a name with a drive letter for a bad file name, as a ':' is no part of a
// name to it, so the directory lies on the current drive and its path leaves the drive out:
// in the temporary directory when that is on the current drive (as on Windows), else in the
// current directory (under Wine, whose temporary directory is on C: and the build on Z:).
ScratchDirectory::ScratchDirectory() {
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::path base = std::filesystem::temp_directory_path();
  if (base.root_name() != here.root_name()) base = here;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const unsigned tag = (::GetCurrentProcessId() << 12) ^ ::GetTickCount() ^ (attempt * 7919u);
    const std::filesystem::path candidate = base / ("korvante-" + std::to_string(tag));
    if (::CreateDirectoryW(candidate.wstring().c_str(), nullptr)) {
      path_ = (candidate.root_directory() / candidate.relative_path()).generic_string();
      return;
    }
  }
  throw std::runtime_error("cannot make a scratch directory in " + base.string());
}

ScratchDirectory::~ScratchDirectory() {
  // A read-only file refuses deletion on Windows: take the attribute away first.
  std::error_code ignored;
  for (auto entry = std::filesystem::recursive_directory_iterator(path_, ignored);
       entry != std::filesystem::recursive_directory_iterator(); entry.increment(ignored)) {
    ::SetFileAttributesW(entry->path().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::writeSparseFile(std::string_view name, std::uint64_t length) const {
  writeAt(pathOf(name), length, {}, true);
}

void ScratchDirectory::patchFile(std::string_view name, std::uint64_t offset,
                                 std::string_view bytes) const {
  writeAt(pathOf(name), offset, bytes, false);
}

}  // namespace korvante::testing
