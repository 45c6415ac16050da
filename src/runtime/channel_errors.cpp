#include "runtime/channel_errors.h"

#include "runtime/critical_errors.h"
#include "runtime/run_time.h"

namespace korvante {

PlatformError withDetail(Platform& platform, PlatformError condition) {
  if (platform.hasExtendedErrors()) return condition;
  switch (condition) {
    case PlatformError::SharingViolation:
    case PlatformError::LockViolation:
    case PlatformError::DirectoryFull:
      return PlatformError::AccessDenied;
    default:
      return condition;
  }
}

bool isAccessDenial(PlatformError condition) {
  return condition == PlatformError::AccessDenied || isSharingOrLock(condition);
}

bool isSharingOrLock(PlatformError condition) {
  return condition == PlatformError::SharingViolation || condition == PlatformError::LockViolation;
}

ErrorNumber transferError(Platform& platform, PlatformError condition) {
  condition = withDetail(platform, condition);
  if (const auto critical = criticalDeviceError(condition)) return *critical;
  if (condition == PlatformError::DiskFull) return ErrorNumber::DiskFull;
  if (isSharingOrLock(condition)) return ErrorNumber::PermissionDenied;
  return ErrorNumber::PathFileAccessError;
}

std::optional<ErrorNumber> writeOutBuffer(Platform& platform, FileChannel& channel) {
  if (channel.truncatePending) {
    // Cleared first: a cut that failed once is not tried again at the close.
    channel.truncatePending = false;
    const PlatformError cut = platform.truncateHere(channel.handle);
    if (cut != PlatformError::None) return transferError(platform, cut);
  }
  // Taken before the write, so that bytes whose write fails are not offered again.
  const std::uint16_t count = channel.bufferCount;
  channel.bufferCount = 0;
  if (count == 0) return std::nullopt;
  const std::span<const std::uint8_t> bytes(channel.outputBuffer.data(), count);
  const WriteResult result = platform.write(channel.handle, bytes);
  if (result.error == PlatformError::None && result.written == count) return std::nullopt;
  // A write that the file system takes only in part, with or without a reason, is a full disk.
  if (result.error == PlatformError::None) return ErrorNumber::DiskFull;
  return transferError(platform, result.error);
}

void releaseChannel(RunTime& rt, FileChannel& channel) {
  const FileHandle handle = channel.handle;
  const std::uint8_t number = channel.channelNumber;
  if (rt.channels.find(number) == &channel) rt.channels.remove(number);
  static_cast<void>(rt.platform.closeFile(handle));
}

}  // namespace korvante
