#include "runtime/channel_open.h"

#include <array>
#include <new>

#include "runtime/full_path.h"
#include "runtime/platform_errors.h"
#include "runtime/run_time.h"

namespace korvante {
namespace {

// The step the open takes after a failed call; an error is raised here.
OpenStep stepAfter(RunTime& rt, const FailedOpen& failure) {
  const NextOpenStep next = afterFailedOpen(rt.settings, failure);
  if (next.step == OpenStep::Raise) raiseRunTimeError(rt.callLocation, next.error);
  return next.step;
}

// Creates the missing file empty and lets go of it at once, so that the open that follows
// asks for the channel's own access. A failure of either call raises.
void createEmpty(RunTime& rt, std::string_view name, ChannelMode mode) {
  const auto created = rt.platform.createFile(name);
  if (!created.ok()) {
    raiseRunTimeError(rt.callLocation,
                      afterFailedOpen(rt.settings, {OpenCall::Create, created.error, mode}).error);
  }
  const PlatformError closed = created.value->close();
  if (closed != PlatformError::None) {
    raiseRunTimeError(rt.callLocation,
                      afterFailedOpen(rt.settings, {OpenCall::CloseCreated, closed, mode}).error);
  }
}

// Opens the existing file (creating it first when it is missing) with the access of the
// mode; a random-access file that refuses writing is opened with less access. The output open
// carries the files the run has opened, which it may not reach.
std::unique_ptr<PlatformFile> openFileOfChannel(RunTime& rt, std::string_view name,
                                                ChannelMode mode) {
  static constexpr std::array randomAccesses{AccessMode::ReadWrite, AccessMode::WriteOnly,
                                             AccessMode::ReadOnly};
  static constexpr std::array outputAccesses{AccessMode::WriteOnly};
  const bool output = mode == ChannelMode::SequentialOutput;
  const std::span<const AccessMode> accesses = output ? std::span<const AccessMode>(outputAccesses)
                                                      : std::span<const AccessMode>(randomAccesses);
  std::size_t attempt = 0;
  bool created = false;
  for (;;) {
    const OpenIntent intent{accesses[attempt], output ? FileUse::Output : FileUse::Reading,
                            rt.channels.filesOpened()};
    auto opened = rt.platform.openFile(name, intent);
    if (opened.ok()) return std::move(opened.value);
    const bool lessAccessLeft = attempt + 1 < accesses.size();
    switch (stepAfter(rt, {OpenCall::Open, opened.error, mode, lessAccessLeft, created})) {
      case OpenStep::LessAccess:
        ++attempt;
        break;
      case OpenStep::CreateFile:
        createEmpty(rt, name, mode);
        created = true;
        break;
      case OpenStep::Raise:
        break;
    }
  }
}

// The channel is made before its file is opened, so that a heap that gives nothing leaves no
// file open.
std::unique_ptr<FileChannel> newChannel(RunTime& rt, std::uint8_t number, ChannelMode mode,
                                        std::uint16_t recordLength, std::string pathName) {
  std::unique_ptr<FileChannel> channel;
  try {
    channel = std::make_unique<FileChannel>();
    if (mode == ChannelMode::SequentialOutput) channel->outputBuffer.resize(recordLength);
  } catch (const std::bad_alloc&) {
    raiseRunTimeError(rt.callLocation, ErrorNumber::OutOfMemory);
  }
  channel->channelNumber = number;
  channel->channelMode = mode;
  channel->recordLength = recordLength;
  // The old contents go at the first write-out, not at the open.
  channel->truncatePending = mode == ChannelMode::SequentialOutput;
  channel->pathName = std::move(pathName);
  return channel;
}

void openChannel(RunTime& rt, std::string_view name, std::int16_t channelNumber, ChannelMode mode,
                 std::int16_t recordLength) {
  if (name.empty()) raiseRunTimeError(rt.callLocation, ErrorNumber::BadFileNameOrNumber);
  std::string pathName = channelPathName(rt.platform, rt.callLocation, name);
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
  rt.channels.reserveFileOpened();
  auto channel =
      newChannel(rt, static_cast<std::uint8_t>(channelNumber), mode, length, std::move(pathName));
  channel->file = openFileOfChannel(rt, name, mode);
  rt.channels.noteFileOpened(channel->file->identity());
  rt.channels.add(std::move(channel));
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
