// The per-file operations on a Win32 handle.
#include "platform/win32/win32_host_file.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/win32/win32_errors.h"

namespace korvante {
namespace {

// One Win32 call moves at most this much; larger requests take several.
constexpr std::size_t largestTransfer = 1u << 30;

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
      if (isEndOfFile(error)) break;
      return {done, fromWin32Error(error)};
    }
    if (got == 0) break;
    done += got;
  }
  return {done, PlatformError::None};
}

}  // namespace

HostFile::HostFile(const FileIdentity& identity, std::unique_ptr<State> state)
    : PlatformFile(identity), state_(std::move(state)) {}

// A file that goes unclosed lets its handle go with its state.
HostFile::~HostFile() = default;

PlatformResult<std::size_t> HostFile::readAt(std::uint64_t position,
                                             std::span<std::uint8_t> destination) {
  // A positioned read moves the file pointer of a synchronous handle; the reads leave the
  // position of the writes alone, so it is put back afterwards.
  LARGE_INTEGER current{};
  const LARGE_INTEGER noMove{};
  const bool positionKept =
      ::SetFilePointerEx(state_->handle.get(), noMove, &current, FILE_CURRENT) != 0;
  const auto result = readAtOffsets(state_->handle.get(), position, destination);
  if (positionKept) ::SetFilePointerEx(state_->handle.get(), current, nullptr, FILE_BEGIN);
  return result;
}

WriteResult HostFile::write(std::span<const std::uint8_t> bytes) {
  return writeAll(state_->handle.get(), bytes, largestTransfer);
}

PlatformResult<std::uint64_t> HostFile::length() {
  // A device has no length; DOS gave 0 for one as well.
  if (!identity().regularFile) return {0, PlatformError::None};
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(state_->handle.get(), &size)) return {0, lastWin32Error()};
  return {static_cast<std::uint64_t>(size.QuadPart), PlatformError::None};
}

PlatformError HostFile::cutHere() {
  // DOS cut with a write of zero bytes, which leaves a device alone.
  if (!identity().regularFile) return PlatformError::None;
  return ::SetEndOfFile(state_->handle.get()) ? PlatformError::None : lastWin32Error();
}

PlatformError HostFile::close() {
  return state_->handle.close() ? PlatformError::None : lastWin32Error();
}

}  // namespace korvante
