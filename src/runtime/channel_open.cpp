#include <array>
#include <new>

#include "runtime/channels.h"
#include "runtime/full_path.h"
#include "runtime/platform_errors.h"
#include "runtime/run_time.h"

namespace korvante {
namespace {

// The failure that no row names, such as no free file handle.
[[noreturn]] void raiseOtherFailure(RunTime& rt, ChannelMode mode) {
  raiseRunTimeError(rt.callLocation, mode == ChannelMode::RandomAccess
                                         ? ErrorNumber::PathFileAccessError
                                         : ErrorNumber::TooManyFiles);
}

std::string channelPath(RunTime& rt, std::string_view name) {
  std::string currentDirectory;
  if (!isAbsoluteName(name)) {
    auto directory = rt.platform.currentDirectory();
    if (!directory.ok()) {
      raiseIfCritical(rt.callLocation, directory.error);
      raiseRunTimeError(rt.callLocation, ErrorNumber::PathNotFound);
    }
    currentDirectory = std::move(directory.value);
  }
  auto path = fullPath(currentDirectory, name);
  if (!path) raiseRunTimeError(rt.callLocation, ErrorNumber::BadFileName);
  return std::move(*path);
}

// Creates the missing file empty and lets go of the creation handle at once, so that the
// open that follows asks for the channel's own access.
void createEmpty(RunTime& rt, std::string_view name, ChannelMode mode) {
  const auto created = rt.platform.createFile(name);
  if (!created.ok()) {
    const PlatformError condition = dropUnavailableDetail(rt.platform, created.error);
    raiseIfCritical(rt.callLocation, condition);
    // A full directory answered a creation with a plain access denial before extended
    // errors existed, so a denial without detail counts as one.
    if (condition == PlatformError::DirectoryFull ||
        (condition == PlatformError::AccessDenied && !rt.platform.hasExtendedErrors())) {
      raiseRunTimeError(rt.callLocation, ErrorNumber::TooManyFiles);
    }
    if (isAccessDenial(condition)) {
      raiseRunTimeError(rt.callLocation, ErrorNumber::PathFileAccessError);
    }
    raiseOtherFailure(rt, mode);
  }
  // A failing close has let the handle go all the same, so nothing is left to close.
  const PlatformError closed = rt.platform.closeFile(created.value);
  if (closed != PlatformError::None) {
    raiseIfCritical(rt.callLocation, dropUnavailableDetail(rt.platform, closed));
    raiseOtherFailure(rt, mode);
  }
}

// Opens the existing file (creating it first when it is missing) with the access of the
// mode; a random-access file that refuses writing is opened with less access.
FileHandle openFileOfChannel(RunTime& rt, std::string_view name, ChannelMode mode) {
  static constexpr std::array randomAccesses{AccessMode::ReadWrite, AccessMode::WriteOnly,
                                             AccessMode::ReadOnly};
  static constexpr std::array outputAccesses{AccessMode::WriteOnly};
  const std::span<const AccessMode> accesses = mode == ChannelMode::RandomAccess
                                                   ? std::span<const AccessMode>(randomAccesses)
                                                   : std::span<const AccessMode>(outputAccesses);
  std::size_t attempt = 0;
  bool created = false;
  for (;;) {
    const auto opened = rt.platform.openFile(name, accesses[attempt]);
    if (opened.ok()) return opened.value;
    const PlatformError condition = dropUnavailableDetail(rt.platform, opened.error);
    // A write-protected disk refused only writing on DOS, so the user file, which is only
    // read, is still opened read-only on a read-only file system.
    const bool lessAccessLeft = attempt + 1 < accesses.size();
    if (lessAccessLeft &&
        (isAccessDenial(condition) || condition == PlatformError::WriteProtected)) {
      ++attempt;
      continue;
    }
    raiseIfCritical(rt.callLocation, condition);
    switch (condition) {
      case PlatformError::PathNotFound:
        raiseRunTimeError(rt.callLocation, ErrorNumber::PathNotFound);
      case PlatformError::FileNotFound:
        // Missing again after its creation: it went away under us, and is not made twice.
        if (created) raiseOtherFailure(rt, mode);
        createEmpty(rt, name, mode);
        created = true;
        continue;
      case PlatformError::AccessDenied:
      case PlatformError::SharingViolation:
      case PlatformError::LockViolation:
        raiseRunTimeError(rt.callLocation, isSharingOrLock(condition)
                                               ? ErrorNumber::PermissionDenied
                                               : ErrorNumber::PathFileAccessError);
      default:
        raiseOtherFailure(rt, mode);
    }
  }
}

void setUpChannel(RunTime& rt, FileHandle handle, std::uint8_t number, ChannelMode mode,
                  std::uint16_t recordLength, std::string pathName) {
  std::unique_ptr<FileChannel> channel;
  try {
    channel = std::make_unique<FileChannel>();
    if (mode == ChannelMode::SequentialOutput) channel->outputBuffer.resize(recordLength);
  } catch (const std::bad_alloc&) {
    static_cast<void>(rt.platform.closeFile(handle));
    raiseRunTimeError(rt.callLocation, ErrorNumber::OutOfMemory);
  }
  channel->channelNumber = number;
  channel->channelMode = mode;
  channel->handle = handle;
  channel->recordLength = recordLength;
  // The old contents go at the first write-out, not at the open.
  channel->truncatePending = mode == ChannelMode::SequentialOutput;
  channel->pathName = std::move(pathName);
  rt.channels.add(std::move(channel));
}

void openChannel(RunTime& rt, std::string_view name, std::int16_t channelNumber, ChannelMode mode,
                 std::int16_t recordLength) {
  if (name.empty()) raiseRunTimeError(rt.callLocation, ErrorNumber::BadFileNameOrNumber);
  std::string pathName = channelPath(rt, name);
  if (channelNumber < 1 || channelNumber > maxChannelNumber) {
    raiseRunTimeError(rt.callLocation, ErrorNumber::BadFileNameOrNumber);
  }
  if (rt.channels.find(channelNumber) != nullptr) {
    raiseRunTimeError(rt.callLocation, ErrorNumber::FileAlreadyOpen);
  }
  std::uint16_t length = outputBufferSize;
  if (mode == ChannelMode::RandomAccess) {
    if (recordLength <= 0 && recordLength != defaultRecordLength) {
      raiseRunTimeError(rt.callLocation, ErrorNumber::IllegalFunctionCall);
    }
    length = recordLength == defaultRecordLength ? impliedRecordLength
                                                 : static_cast<std::uint16_t>(recordLength);
  } else if (rt.channels.holdsPath(pathName)) {
    raiseRunTimeError(rt.callLocation, ErrorNumber::FileAlreadyOpen);
  }
  const FileHandle handle = openFileOfChannel(rt, name, mode);
  setUpChannel(rt, handle, static_cast<std::uint8_t>(channelNumber), mode, length,
               std::move(pathName));
}

}  // namespace

void openForRandom(RunTime& rt, CallSite site, std::string_view name, std::int16_t channelNumber,
                   std::int16_t recordLength) {
  const ServiceCall call(rt.callLocation, site);
  openChannel(rt, name, channelNumber, ChannelMode::RandomAccess, recordLength);
}

void openForOutput(RunTime& rt, CallSite site, std::string_view name, std::int16_t channelNumber) {
  const ServiceCall call(rt.callLocation, site);
  openChannel(rt, name, channelNumber, ChannelMode::SequentialOutput, defaultRecordLength);
}

}  // namespace korvante
