// Numbered file channels: random access by record, and buffered sequential output.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "runtime/error_location.h"

namespace korvante {

struct RunTime;

enum class ChannelMode : std::uint8_t { RandomAccess, SequentialOutput };

inline constexpr int maxChannelNumber = 255;
inline constexpr std::uint16_t outputBufferSize = 512;
inline constexpr std::int16_t defaultRecordLength = -1;  // the caller names no length: 128
inline constexpr std::uint16_t impliedRecordLength = 128;
inline constexpr std::uint8_t unlimitedWidth = 255;  // every channel's width: no line limit

struct FileChannel {
  std::uint8_t channelNumber = 0;
  ChannelMode channelMode = ChannelMode::RandomAccess;
  FileHandle handle = -1;
  std::uint16_t recordLength = 0;  // SequentialOutput: the buffer size
  std::int32_t nextRecord = 1;
  bool truncatePending = false;
  std::vector<std::uint8_t> outputBuffer;  // SequentialOutput only, `recordLength` bytes
  std::uint16_t bufferCount = 0;
  std::uint8_t column = 0;
  std::uint8_t width = unlimitedWidth;
  std::string pathName;  // the full path, letters in upper case
};

// The program-wide table of open channels, numbers 1 to `maxChannelNumber`.
class ChannelTable {
 public:
  // The open channel with that number, or null (also for numbers outside 1 to `maxChannelNumber`).
  FileChannel* find(int channelNumber);
  // Takes a channel set up by an open; its number must be free.
  FileChannel& add(std::unique_ptr<FileChannel> channel);
  // Removes the channel from the table without touching its file.
  void remove(int channelNumber);
  // The numbers of the open channels, in ascending order.
  std::vector<std::uint8_t> openNumbers() const;
  // Whether an open channel holds the file of that full path.
  bool holdsPath(std::string_view pathName) const;

 private:
  std::array<std::unique_ptr<FileChannel>, maxChannelNumber + 1> channels_{};
};

// The services the program calls; `site` marks the program's call for error reports.

// Opens or creates the named file on the channel, to be read by records of `recordLength`
// bytes (`defaultRecordLength`: 128). A read-only file is opened read-only.
void openForRandom(RunTime& rt, CallSite site, std::string_view name, std::int16_t channelNumber,
                   std::int16_t recordLength);
// Opens or creates the named file for writing from its start through a 512-byte buffer; the
// old contents go at the first write-out.
void openForOutput(RunTime& rt, CallSite site, std::string_view name, std::int16_t channelNumber);
// The length of the channel's file in bytes (an output channel's buffer written out first);
// the position is unchanged.
std::int32_t fileLength(RunTime& rt, CallSite site, std::int16_t channelNumber);
// Reads record `recordNumber` of `destination.size()` bytes, zero-filled past the end.
void readRecord(RunTime& rt, CallSite site, std::int16_t channelNumber, std::int32_t recordNumber,
                std::span<std::uint8_t> destination);
// Closes the listed channels in order; numbers without an open channel are passed over; an
// empty list closes them all.
void closeChannels(RunTime& rt, CallSite site, std::span<const std::int16_t> channelNumbers);
// Closes every open channel; the closing action of every end.
void closeAllChannels(RunTime& rt);

// Appends one byte to a SequentialOutput channel; the entry point of formatted output.
void writeByte(RunTime& rt, FileChannel& channel, std::uint8_t byte);
// Writes the buffer out, cutting the file first at the channel's first write-out. "Disk full"
// releases the channel before it is raised.
void writeOut(RunTime& rt, FileChannel& channel);

}  // namespace korvante
