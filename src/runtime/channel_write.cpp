#include "runtime/channel_write.h"

#include "runtime/channel_close.h"
#include "runtime/platform_errors.h"
#include "runtime/run_time.h"

namespace korvante {
namespace {

constexpr std::uint8_t carriageReturn = 13;
// Control bytes below the blank move nothing on the line, so they leave the column alone.
constexpr std::uint8_t firstPrintableByte = 32;

}  // namespace

std::optional<ErrorNumber> writeOutBuffer(RunTime& rt, FileChannel& channel) {
  if (channel.truncatePending) {
    // Cleared first: a cut that failed once is not tried again at the close.
    channel.truncatePending = false;
    const PlatformError cut = channel.file->cutHere();
    if (cut != PlatformError::None) return transferError(rt.settings, cut);
  }
  // Taken before the write, so that bytes whose write fails are not offered again.
  const std::uint16_t count = channel.bufferCount;
  channel.bufferCount = 0;
  if (count == 0) return std::nullopt;
  const std::span<const std::uint8_t> bytes(channel.outputBuffer.data(), count);
  const PlatformError condition = writeCondition(channel.file->write(bytes), count);
  if (condition == PlatformError::None) return std::nullopt;
  return transferError(rt.settings, condition);
}

void writeByte(RunTime& rt, FileChannel& channel, std::uint8_t byte) {
  if (channel.channelMode != ChannelMode::SequentialOutput) {
    raiseRunTimeError(rt.callLocation, ErrorNumber::BadFileMode);
  }
  if (channel.bufferCount >= channel.outputBuffer.size()) {
    writeOut(rt, channel);
  }
  channel.outputBuffer[channel.bufferCount] = byte;
  ++channel.bufferCount;
  if (byte == carriageReturn) {
    channel.column = 0;
  } else if (byte >= firstPrintableByte) {
    channel.column = static_cast<std::uint8_t>(channel.column + 1U);
  }
}

void writeOut(RunTime& rt, FileChannel& channel) {
  const auto error = writeOutBuffer(rt, channel);
  if (!error) return;
  // After a full disk nothing more may reach the file, not even at the end's closing.
  if (*error == ErrorNumber::DiskFull) releaseChannel(rt, channel);
  raiseRunTimeError(rt.callLocation, *error);
}

}  // namespace korvante
