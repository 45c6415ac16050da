#include "runtime/channel_close.h"

#include <optional>

#include "runtime/channel_write.h"
#include "runtime/platform_errors.h"
#include "runtime/run_time.h"

namespace korvante {
namespace {

// Writes an output channel out and closes it. The channel is gone before any error is
// raised, so the closing at the end of the run does not meet it again.
void closeChannel(RunTime& rt, FileChannel& channel) {
  std::optional<ErrorNumber> error;
  if (channel.channelMode == ChannelMode::SequentialOutput) {
    error = writeOutBuffer(rt, channel);
  }
  const std::unique_ptr<PlatformFile> file = std::move(channel.file);
  rt.channels.remove(channel.channelNumber);
  const PlatformError closed = file->close();
  if (!error && closed != PlatformError::None) error = transferError(rt.settings, closed);
  if (error) raiseRunTimeError(rt.callLocation, *error);
}

}  // namespace

void closeChannels(RunTime& rt, CallSite site, std::span<const std::int16_t> channelNumbers) {
  const ServiceCall call(rt.callLocation, site);
  if (channelNumbers.empty()) {
    closeAllChannels(rt);
    return;
  }
  for (const std::int16_t number : channelNumbers) {
    if (FileChannel* channel = rt.channels.find(number)) closeChannel(rt, *channel);
  }
}

void releaseChannel(RunTime& rt, FileChannel& channel) {
  const std::unique_ptr<PlatformFile> file = std::move(channel.file);
  const std::uint8_t number = channel.channelNumber;
  if (rt.channels.find(number) == &channel) rt.channels.remove(number);
  static_cast<void>(file->close());
}

void closeAllChannels(RunTime& rt) {
  // By number, not from a list of them: the error end runs this, and it allocates nothing.
  for (int number = 1; number <= maxChannelNumber; ++number) {
    if (FileChannel* channel = rt.channels.find(number)) closeChannel(rt, *channel);
  }
}

}  // namespace korvante
