#include "runtime/channel_table.h"

#include <algorithm>

namespace korvante {

FileChannel* ChannelTable::find(int channelNumber) {
  if (channelNumber < 1 || channelNumber > maxChannelNumber) return nullptr;
  return channels_[static_cast<std::size_t>(channelNumber)].get();
}

FileChannel& ChannelTable::add(std::unique_ptr<FileChannel> channel) {
  // The number must be read before the next line moves the pointer away.
  auto& slot = channels_[channel->channelNumber];
  slot = std::move(channel);
  return *slot;
}

void ChannelTable::remove(int channelNumber) {
  if (channelNumber < 1 || channelNumber > maxChannelNumber) return;
  channels_[static_cast<std::size_t>(channelNumber)].reset();
}

std::vector<std::uint8_t> ChannelTable::openNumbers() const {
  std::vector<std::uint8_t> numbers;
  for (std::size_t number = 1; number < channels_.size(); ++number) {
    if (channels_[number]) numbers.push_back(static_cast<std::uint8_t>(number));
  }
  return numbers;
}

bool ChannelTable::holdsPath(std::string_view pathName) const {
  for (const auto& channel : channels_) {
    if (channel && channel->pathName == pathName) return true;
  }
  return false;
}

void ChannelTable::reserveFileOpened() {
  // With this room made, the push_back in noteFileOpened needs no new allocation.
  filesOpened_.reserve(filesOpened_.size() + 1);
}

void ChannelTable::noteFileOpened(const FileIdentity& file) {
  if (!file.regularFile) return;
  if (std::find(filesOpened_.begin(), filesOpened_.end(), file) == filesOpened_.end()) {
    filesOpened_.push_back(file);
  }
}

}  // namespace korvante
