#include "support/fake_platform.h"

#include <algorithm>
#include <utility>

#include "platform/posix_path_syntax.h"

namespace korvante::testing {

// Marks the fake's own bookkeeping for as long as it stands.
class FakePlatform::OwnRecords {
 public:
  explicit OwnRecords(FakePlatform& platform) : platform_(platform) {
    if (platform_.ownRecords) platform_.ownRecords(true);
  }
  ~OwnRecords() {
    if (platform_.ownRecords) platform_.ownRecords(false);
  }
  OwnRecords(const OwnRecords&) = delete;
  OwnRecords& operator=(const OwnRecords&) = delete;

 private:
  FakePlatform& platform_;
};

FakePlatform::FakePlatform() {
  directories = {"/", workingDirectory};
}

std::string FakePlatform::fullPathOf(std::string_view name) const {
  auto path = joinedPosixPath(workingDirectory, name);
  return path ? std::move(*path) : workingDirectory + "/" + std::string(name);
}

std::string FakePlatform::filePath(std::string_view name) const {
  const std::string path = fullPathOf(name);
  const auto link = links.find(path);
  return link == links.end() ? path : link->second;
}

std::string FakePlatform::fileText(std::string_view name) const {
  const auto found = files.find(fullPathOf(name));
  if (found == files.end()) return {};
  return {found->second.data.begin(), found->second.data.end()};
}

void FakePlatform::writeStandardOutput(std::span<const std::uint8_t> bytes) {
  const OwnRecords own(*this);
  standardOutput.append(bytes.begin(), bytes.end());
  events.emplace_back("stdout " + std::string(bytes.begin(), bytes.end()));
}

void FakePlatform::flushAndReadKey() {
  const OwnRecords own(*this);
  ++keysRead;
  events.emplace_back("key");
}

void FakePlatform::breakHandlingOff() {
  const OwnRecords own(*this);
  breakOff = true;
  events.emplace_back("break off");
}

void FakePlatform::breakHandlingBack() {
  const OwnRecords own(*this);
  breakOff = false;
  events.emplace_back("break back");
}

std::optional<std::string> FakePlatform::environmentValue(std::string_view name) {
  for (const std::string& entry : environmentBlock) {
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

PlatformResult<std::string> FakePlatform::fullPath(std::string_view name) {
  auto path = joinedPosixPath(workingDirectory, name);
  if (!path) return {{}, PlatformError::NameTooLong};
  return {std::move(*path), PlatformError::None};
}

bool FakePlatform::injectFault(PlatformError& error, std::string_view call, std::string_view path) {
  ++fileCalls;
  fileCallLog.push_back(std::string(call) + " " + std::string(path));
  if (fileCalls != failAtCall) return false;
  error = failWith;
  return true;
}

FileIdentity FakePlatform::identityOf(const std::string& path) {
  const auto index = fileIndexes_.try_emplace(path, fileIndexes_.size() + 1).first->second;
  return {1, index, !files[path].device};
}

// A file of the fake's, which reads and writes the platform's map of files.
class FakePlatform::FakeFile final : public PlatformFile {
 public:
  FakeFile(FakePlatform& platform, int number, const FileIdentity& identity)
      : PlatformFile(identity), platform_(platform), number_(number) {}
  ~FakeFile() override {
    const OwnRecords own(platform_);
    platform_.handles.erase(number_);
  }

  int number() const { return number_; }

  PlatformResult<std::size_t> readAt(std::uint64_t position,
                                     std::span<std::uint8_t> destination) override {
    const OwnRecords own(platform_);
    platform_.readRequests.push_back({position, destination.size()});
    PlatformError fault{};
    if (platform_.injectFault(fault, "read", open().path)) return {0, fault};
    if (open().mode == AccessMode::WriteOnly) return {0, PlatformError::AccessDenied};
    auto& data = platform_.files[open().path].data;
    if (platform_.beforeRead) platform_.beforeRead(data);
    if (position >= data.size()) return {0, PlatformError::None};
    const auto count = std::min<std::uint64_t>(destination.size(), data.size() - position);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(position), count, destination.begin());
    return {static_cast<std::size_t>(count), PlatformError::None};
  }

  WriteResult write(std::span<const std::uint8_t> bytes) override {
    const OwnRecords own(platform_);
    platform_.writeSizes.push_back(bytes.size());
    PlatformError fault{};
    if (platform_.injectFault(fault, "write", open().path)) {
      // A full disk takes part of the write; every other fault takes nothing.
      if (fault != PlatformError::DiskFull || bytes.size() < 2) return {0, fault};
      bytes = bytes.first(bytes.size() / 2);
    }
    if (open().mode == AccessMode::ReadOnly) return {0, PlatformError::AccessDenied};
    auto& data = platform_.files[open().path].data;
    std::size_t take = bytes.size();
    if (platform_.diskCapacity) {
      const std::uint64_t stored = platform_.storedBytes();
      const auto room = *platform_.diskCapacity > stored ? *platform_.diskCapacity - stored : 0;
      take = static_cast<std::size_t>(std::min<std::uint64_t>(take, room));
    }
    const auto end = open().position + take;
    if (data.size() < end) data.resize(static_cast<std::size_t>(end));
    std::copy_n(bytes.begin(), take, data.begin() + static_cast<std::ptrdiff_t>(open().position));
    open().position = end;
    if (fault == PlatformError::DiskFull || take < bytes.size()) {
      return {take, PlatformError::DiskFull};
    }
    return {take, PlatformError::None};
  }

  PlatformResult<std::uint64_t> length() override {
    const OwnRecords own(platform_);
    PlatformError fault{};
    if (platform_.injectFault(fault, "length", open().path)) return {0, fault};
    return {platform_.files[open().path].data.size(), PlatformError::None};
  }

  PlatformError cutHere() override {
    const OwnRecords own(platform_);
    PlatformError fault{};
    if (platform_.injectFault(fault, "cut", open().path)) return fault;
    if (open().mode == AccessMode::ReadOnly) return PlatformError::AccessDenied;
    platform_.files[open().path].data.resize(static_cast<std::size_t>(open().position));
    return PlatformError::None;
  }

  PlatformError close() override {
    const OwnRecords own(platform_);
    platform_.events.emplace_back("close " + std::to_string(number_));
    PlatformError fault{};
    const bool failed = platform_.injectFault(fault, "close", open().path);
    // A failing close still lets the file go, as on POSIX.
    platform_.handles.erase(number_);
    return failed ? fault : PlatformError::None;
  }

 private:
  FakePlatform::OpenFile& open() { return platform_.handles.at(number_); }

  FakePlatform& platform_;
  int number_;
};

int FakePlatform::numberOf(const PlatformFile& file) {
  return dynamic_cast<const FakeFile&>(file).number();
}

const FakePlatform::OpenFile& FakePlatform::openFileOf(const PlatformFile& file) const {
  return handles.at(numberOf(file));
}

OpenedFile FakePlatform::newFile(const std::string& path, AccessMode mode) {
  if (static_cast<int>(handles.size()) >= maxHandles) return {nullptr, PlatformError::NoFreeHandle};
  const int number = nextNumber_++;
  auto file = std::make_unique<FakeFile>(*this, number, identityOf(path));
  handles[number] = {path, mode, 0};
  return {std::move(file), PlatformError::None};
}

OpenedFile FakePlatform::createFile(std::string_view name) {
  const OwnRecords own(*this);
  const std::string path = filePath(name);
  PlatformError fault{};
  if (injectFault(fault, "create", path)) return {nullptr, fault};
  if (directories.count(path) != 0) return {nullptr, PlatformError::AccessDenied};
  const std::string parent = path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
  if (directories.count(parent) == 0) return {nullptr, PlatformError::PathNotFound};
  auto found = files.find(path);
  if (found != files.end() && found->second.readOnly) return {nullptr, PlatformError::AccessDenied};
  // The new file's entry comes with its identity, once a handle is free.
  return newFile(path, AccessMode::WriteOnly);
}

OpenedFile FakePlatform::openFile(std::string_view name, const OpenIntent& intent) {
  const OwnRecords own(*this);
  const std::string path = filePath(name);
  PlatformError fault{};
  if (injectFault(fault, "open", path)) return {nullptr, fault};
  if (directories.count(path) != 0) return {nullptr, PlatformError::AccessDenied};
  const std::string parent = path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
  if (directories.count(parent) == 0) return {nullptr, PlatformError::PathNotFound};
  const auto found = files.find(path);
  if (found == files.end()) return {nullptr, PlatformError::FileNotFound};
  if (found->second.shareLocked) return {nullptr, PlatformError::SharingViolation};
  if (refusedAsReadOnly(intent.access, found->second.readOnly) ||
      refusedAsOpenedBefore(intent, identityOf(path))) {
    return {nullptr, PlatformError::AccessDenied};
  }
  return newFile(path, intent.access);
}

std::uint64_t FakePlatform::storedBytes() const {
  std::uint64_t total = 0;
  for (const auto& [path, file] : files) total += file.data.size();
  return total;
}

}  // namespace korvante::testing
