/*
 * Measures a channel's file and reads numbered records from it. Both calls set the call site, then
 * find the channel by number, and a failed check raises before the file is read. A successful read
 * also moves the channel's next record on.
 */
#include "runtime/channel_read.h"

#include <algorithm>
#include <limits>

#include "runtime/channel_write.h"
#include "runtime/platform_errors.h"
#include "runtime/run_time.h"

namespace korvante {

std::int32_t fileLength(RunTime& rt, CallSite site, std::int16_t channelNumber) {
  const ServiceCall call(rt.callLocation, site);
  FileChannel* channel = rt.channels.find(channelNumber);
  if (channel == nullptr) raiseRunTimeError(rt.callLocation, ErrorNumber::BadFileNameOrNumber);
  // Buffered bytes are not in the file yet, and its old contents stay until the first write-out,
  // so the length is right only after this.
  if (channel->channelMode == ChannelMode::SequentialOutput) writeOut(rt, *channel);
  const auto length = channel->file->length();
  if (!length.ok()) {
    raiseIfCritical(rt.callLocation, dropUnavailableDetail(rt.settings, length.error));
    raiseRunTimeError(rt.callLocation, ErrorNumber::BadRecordNumber);
  }
  // A length past the signed 32-bit range would wrap and look like a small file; the
  // largest length stands for it instead.
  constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(std::min(length.value, largest));
}

void readRecord(RunTime& rt, CallSite site, std::int16_t channelNumber, std::int32_t recordNumber,
                std::span<std::uint8_t> destination) {
  const ServiceCall call(rt.callLocation, site);
  // Checked before the channel, so record 0 on an unopened channel gives BadRecordNumber.
  if (recordNumber < 1) raiseRunTimeError(rt.callLocation, ErrorNumber::BadRecordNumber);
  FileChannel* channel = rt.channels.find(channelNumber);
  if (channel == nullptr) raiseRunTimeError(rt.callLocation, ErrorNumber::BadFileNameOrNumber);
  if (channel->channelMode != ChannelMode::RandomAccess) {
    raiseRunTimeError(rt.callLocation, ErrorNumber::BadFileMode);
  }
  // A shorter destination is accepted and takes only the record's start.
  if (destination.size() > channel->recordLength) {
    raiseRunTimeError(rt.callLocation, ErrorNumber::BadRecordLength);
  }
  // Record 3 of 128 bytes starts at 2 * 128 = 256. The 64-bit product cannot wrap before the range
  // check.
  const std::uint64_t position =
      (static_cast<std::uint64_t>(recordNumber) - 1U) * channel->recordLength;
  if (position > std::numeric_limits<std::uint32_t>::max()) {
    raiseRunTimeError(rt.callLocation, ErrorNumber::BadRecordNumber);
  }
  const auto read = channel->file->readAt(position, destination);
  if (!read.ok()) raiseRunTimeError(rt.callLocation, transferError(rt.settings, read.error));
  // Wraps as the 32-bit field does; only the record after the largest number can reach it.
  channel->nextRecord = static_cast<std::int32_t>(static_cast<std::uint32_t>(recordNumber) + 1U);
  // A short read is no error: if 100 of 128 bytes arrive, the last 28 become zero.
  const std::size_t arrived = std::min(read.value, destination.size());
  std::fill(destination.begin() + static_cast<std::ptrdiff_t>(arrived), destination.end(),
            std::uint8_t{0});
}

}  // namespace korvante
