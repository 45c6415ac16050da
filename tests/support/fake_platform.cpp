#include "support/fake_platform.h"

#include <algorithm>
#include <utility>

#include "platform/posix_path.h"

namespace korvante::testing {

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
  standardOutput.append(bytes.begin(), bytes.end());
  events.emplace_back("stdout " + std::string(bytes.begin(), bytes.end()));
}

void FakePlatform::flushAndReadKey() {
  ++keysRead;
  events.emplace_back("key");
}

void FakePlatform::breakHandlingOff() {
  breakOff = true;
  events.emplace_back("break off");
}

void FakePlatform::breakHandlingBack() {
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

std::string FakePlatform::pathOf(FileHandle handle) const {
  const auto open = handles.find(handle);
  return open == handles.end() ? std::string("?") : open->second.path;
}

bool FakePlatform::injectFault(PlatformError& error, std::string_view call, std::string_view path) {
  ++fileCalls;
  fileCallLog.push_back(std::string(call) + " " + std::string(path));
  if (fileCalls != failAtCall) return false;
  error = failWith;
  return true;
}

PlatformResult<FileHandle> FakePlatform::newHandle(const std::string& path, AccessMode mode) {
  if (static_cast<int>(handles.size()) >= maxHandles) return {-1, PlatformError::NoFreeHandle};
  const FileHandle handle = nextHandle_++;
  handles[handle] = {path, mode, 0};
  return {handle, PlatformError::None};
}

PlatformResult<FileHandle> FakePlatform::createFile(std::string_view name) {
  const std::string path = filePath(name);
  PlatformError fault{};
  if (injectFault(fault, "create", path)) return {-1, fault};
  if (directories.count(path) != 0) return {-1, PlatformError::AccessDenied};
  const std::string parent = path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
  if (directories.count(parent) == 0) return {-1, PlatformError::PathNotFound};
  auto found = files.find(path);
  if (found != files.end() && found->second.readOnly) return {-1, PlatformError::AccessDenied};
  auto handle = newHandle(path, AccessMode::WriteOnly);
  if (handle.ok() && found == files.end()) files[path] = {};
  return handle;
}

PlatformResult<FileHandle> FakePlatform::openFile(std::string_view name, AccessMode mode) {
  const std::string path = filePath(name);
  PlatformError fault{};
  if (injectFault(fault, "open", path)) return {-1, fault};
  if (directories.count(path) != 0) return {-1, PlatformError::AccessDenied};
  const std::string parent = path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
  if (directories.count(parent) == 0) return {-1, PlatformError::PathNotFound};
  const auto found = files.find(path);
  if (found == files.end()) return {-1, PlatformError::FileNotFound};
  if (found->second.shareLocked) return {-1, PlatformError::SharingViolation};
  if (found->second.readOnly && mode != AccessMode::ReadOnly) {
    return {-1, PlatformError::AccessDenied};
  }
  return newHandle(path, mode);
}

PlatformError FakePlatform::closeFile(FileHandle handle) {
  events.emplace_back("close " + std::to_string(handle));
  PlatformError fault{};
  const bool failed = injectFault(fault, "close", pathOf(handle));
  // A failing close still releases the handle, as on POSIX.
  if (handles.erase(handle) == 0) return PlatformError::Other;
  return failed ? fault : PlatformError::None;
}

// Not a call that DOS made, so neither counted nor logged as a file call.
PlatformResult<FileIdentity> FakePlatform::fileIdentity(FileHandle handle) {
  const auto open = handles.find(handle);
  if (open == handles.end()) return {{}, PlatformError::Other};
  const std::string& path = open->second.path;
  const auto index = fileIndexes_.try_emplace(path, fileIndexes_.size() + 1).first->second;
  return {{1, index, !files[path].device}, PlatformError::None};
}

PlatformResult<std::size_t> FakePlatform::readAt(FileHandle handle, std::uint64_t position,
                                                 std::span<std::uint8_t> destination) {
  readRequests.push_back({position, destination.size()});
  PlatformError fault{};
  if (injectFault(fault, "read", pathOf(handle))) return {0, fault};
  const auto open = handles.find(handle);
  if (open == handles.end() || open->second.mode == AccessMode::WriteOnly) {
    return {0, PlatformError::AccessDenied};
  }
  auto& data = files[open->second.path].data;
  if (beforeRead) beforeRead(data);
  if (position >= data.size()) return {0, PlatformError::None};
  const auto count = std::min<std::uint64_t>(destination.size(), data.size() - position);
  std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(position), count, destination.begin());
  return {static_cast<std::size_t>(count), PlatformError::None};
}

std::uint64_t FakePlatform::storedBytes() const {
  std::uint64_t total = 0;
  for (const auto& [path, file] : files) total += file.data.size();
  return total;
}

WriteResult FakePlatform::write(FileHandle handle, std::span<const std::uint8_t> bytes) {
  writeSizes.push_back(bytes.size());
  PlatformError fault{};
  if (injectFault(fault, "write", pathOf(handle))) {
    // A full disk takes part of the write; every other fault takes nothing.
    if (fault != PlatformError::DiskFull || bytes.size() < 2) return {0, fault};
    bytes = bytes.first(bytes.size() / 2);
  }
  const auto open = handles.find(handle);
  if (open == handles.end() || open->second.mode == AccessMode::ReadOnly) {
    return {0, PlatformError::AccessDenied};
  }
  auto& data = files[open->second.path].data;
  std::size_t take = bytes.size();
  if (diskCapacity) {
    const auto room = *diskCapacity > storedBytes() ? *diskCapacity - storedBytes() : 0;
    take = static_cast<std::size_t>(std::min<std::uint64_t>(take, room));
  }
  const auto end = open->second.position + take;
  if (data.size() < end) data.resize(static_cast<std::size_t>(end));
  std::copy_n(bytes.begin(), take,
              data.begin() + static_cast<std::ptrdiff_t>(open->second.position));
  open->second.position = end;
  if (fault == PlatformError::DiskFull || take < bytes.size()) {
    return {take, PlatformError::DiskFull};
  }
  return {take, PlatformError::None};
}

PlatformResult<std::uint64_t> FakePlatform::fileLength(FileHandle handle) {
  PlatformError fault{};
  if (injectFault(fault, "length", pathOf(handle))) return {0, fault};
  const auto open = handles.find(handle);
  if (open == handles.end()) return {0, PlatformError::Other};
  return {files[open->second.path].data.size(), PlatformError::None};
}

PlatformError FakePlatform::truncateHere(FileHandle handle) {
  PlatformError fault{};
  if (injectFault(fault, "cut", pathOf(handle))) return fault;
  const auto open = handles.find(handle);
  if (open == handles.end() || open->second.mode == AccessMode::ReadOnly) {
    return PlatformError::AccessDenied;
  }
  files[open->second.path].data.resize(static_cast<std::size_t>(open->second.position));
  return PlatformError::None;
}

int FakePlatform::runTrappingDivide(const std::function<int()>& body, const std::function<int()>&) {
  return body();
}

}  // namespace korvante::testing
