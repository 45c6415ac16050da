// The channels' data: a numbered open file, and the program-wide table of them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace korvante {

enum class ChannelMode : std::uint8_t { RandomAccess, SequentialOutput };

inline constexpr int maxChannelNumber = 255;
inline constexpr std::uint16_t outputBufferSize = 512;
inline constexpr std::int16_t defaultRecordLength = -1;  // the caller names no length: 128
inline constexpr std::uint16_t impliedRecordLength = 128;
inline constexpr std::uint8_t unlimitedWidth = 255;  // every channel's width: no line limit

struct FileChannel {
  std::uint8_t channelNumber = 0;
  ChannelMode channelMode = ChannelMode::RandomAccess;
  std::unique_ptr<PlatformFile> file;  // the channel's open file, closed with the channel
  std::uint16_t recordLength = 0;      // SequentialOutput: the buffer size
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

  // Makes room to note one more file, before it is opened, so that a heap that gives nothing
  // leaves no file open.
  void reserveFileOpened();
  // Notes a regular file that a channel opened, in any mode; kept to the end of the run.
  void noteFileOpened(const FileIdentity& file);
  // Every regular file a channel of this run has opened, under whatever name.
  std::span<const FileIdentity> filesOpened() const { return filesOpened_; }

 private:
  std::array<std::unique_ptr<FileChannel>, maxChannelNumber + 1> channels_{};
  std::vector<FileIdentity> filesOpened_;
};

}  // namespace korvante
