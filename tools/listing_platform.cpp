#include "tools/listing_platform.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace korvante::tools {
namespace {

// Never a host's handle: the host hands out only the user file's, which the tool opened.
constexpr FileHandle reportHandle = std::numeric_limits<FileHandle>::min();

}  // namespace

ListingPlatform::ListingPlatform(Platform& host, FileHandle userFile, const LocalDate& today)
    : host_(host), userFile_(userFile), today_(today) {}

ListingPlatform::~ListingPlatform() {
  if (userFileOpen_) static_cast<void>(host_.closeFile(userFile_));
}

PlatformError ListingPlatform::noteUserFileError(PlatformError error) {
  if (userFileError_ == PlatformError::None) userFileError_ = error;
  return error;
}

void ListingPlatform::writeStandardOutput(std::span<const std::uint8_t> bytes) {
  standardOutput_.append(bytes.begin(), bytes.end());
}

// The run's names then stand for the two files wherever the tool runs.
PlatformResult<std::string> ListingPlatform::fullPath(std::string_view name) {
  std::string path = "/";
  path.append(name);
  return {std::move(path)};
}

// Both files exist for the run, so nothing is ever created.
PlatformResult<FileHandle> ListingPlatform::createFile(std::string_view) {
  return {0, PlatformError::AccessDenied};
}

// The output open is the report's; every other open is the user file's random-access open.
PlatformResult<FileHandle> ListingPlatform::openFile(std::string_view, AccessMode mode) {
  if (mode == AccessMode::WriteOnly) {
    report_.clear();
    reportPosition_ = 0;
    return {reportHandle};
  }
  if (!userFileOpen_) return {0, PlatformError::AccessDenied};
  return {userFile_};
}

PlatformError ListingPlatform::closeFile(FileHandle handle) {
  if (handle == reportHandle) return PlatformError::None;
  userFileOpen_ = false;
  return noteUserFileError(host_.closeFile(handle));
}

// The report in memory is no file of the host's, so it is never taken for the user file.
PlatformResult<FileIdentity> ListingPlatform::fileIdentity(FileHandle handle) {
  if (handle == reportHandle) return {FileIdentity{}};
  auto result = host_.fileIdentity(handle);
  noteUserFileError(result.error);
  return result;
}

PlatformResult<std::size_t> ListingPlatform::readAt(FileHandle handle, std::uint64_t position,
                                                    std::span<std::uint8_t> destination) {
  if (handle == reportHandle) return {0, PlatformError::AccessDenied};
  auto result = host_.readAt(handle, position, destination);
  noteUserFileError(result.error);
  lastReadLength_ = result.ok() ? std::min(result.value, destination.size()) : 0;
  return result;
}

WriteResult ListingPlatform::write(FileHandle handle, std::span<const std::uint8_t> bytes) {
  if (handle != reportHandle) return {0, PlatformError::AccessDenied};
  const std::size_t end = reportPosition_ + bytes.size();
  if (report_.size() < end) report_.resize(end);
  std::copy(bytes.begin(), bytes.end(),
            report_.begin() + static_cast<std::ptrdiff_t>(reportPosition_));
  reportPosition_ = end;
  return {bytes.size()};
}

PlatformResult<std::uint64_t> ListingPlatform::fileLength(FileHandle handle) {
  if (handle == reportHandle) return {report_.size()};
  auto result = host_.fileLength(handle);
  noteUserFileError(result.error);
  return result;
}

PlatformError ListingPlatform::truncateHere(FileHandle handle) {
  if (handle != reportHandle) return PlatformError::AccessDenied;
  report_.resize(reportPosition_);
  return PlatformError::None;
}

int ListingPlatform::runTrappingDivide(const std::function<int()>& body,
                                       const std::function<int()>& onDivideTrap) {
  return host_.runTrappingDivide(body, onDivideTrap);
}

}  // namespace korvante::tools
