// The host seen by a run that only looks: the user file through a handle the tool opened for
// reading, the report kept in memory, no console, no environment and a chosen date. The
// program's own run on it gives the records it reads and the report or error it would end
// with, and changes nothing on the host.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace korvante::tools {

class ListingPlatform final : public Platform {
 public:
  // `userFile` is open for reading on `host`; the run closes it (or the destructor does).
  ListingPlatform(Platform& host, FileHandle userFile, const LocalDate& today);
  ~ListingPlatform() override;
  ListingPlatform(const ListingPlatform&) = delete;
  ListingPlatform& operator=(const ListingPlatform&) = delete;

  // What the run wrote to standard output: the error report, empty after a good run.
  const std::string& standardOutput() const { return standardOutput_; }
  // The report as the run wrote it, empty when the run ended before writing it.
  const std::string& report() const { return report_; }
  // The condition of the first failing call on the user file, None when every call worked.
  PlatformError userFileError() const { return userFileError_; }
  // How many bytes the last read of the user file gave: all of a record but the file's last.
  std::size_t lastReadLength() const { return lastReadLength_; }

  void writeStandardOutput(std::span<const std::uint8_t> bytes) override;
  bool standardInputIsConsole() override { return false; }
  bool standardOutputIsConsole() override { return false; }
  void flushAndReadKey() override {}
  void breakHandlingOff() override {}
  void breakHandlingBack() override {}
  LocalDate localDate() override { return today_; }
  std::optional<std::string> environmentValue(std::string_view) override { return {}; }
  PlatformResult<std::string> fullPath(std::string_view name) override;
  PlatformResult<FileHandle> createFile(std::string_view name) override;
  PlatformResult<FileHandle> openFile(std::string_view name, AccessMode mode) override;
  PlatformError closeFile(FileHandle handle) override;
  PlatformResult<FileIdentity> fileIdentity(FileHandle handle) override;
  PlatformResult<std::size_t> readAt(FileHandle handle, std::uint64_t position,
                                     std::span<std::uint8_t> destination) override;
  WriteResult write(FileHandle handle, std::span<const std::uint8_t> bytes) override;
  PlatformResult<std::uint64_t> fileLength(FileHandle handle) override;
  PlatformError truncateHere(FileHandle handle) override;
  int runTrappingDivide(const std::function<int()>& body,
                        const std::function<int()>& onDivideTrap) override;

 private:
  PlatformError noteUserFileError(PlatformError error);

  Platform& host_;
  FileHandle userFile_;
  bool userFileOpen_ = true;
  LocalDate today_;
  std::string standardOutput_;
  std::string report_;
  std::size_t reportPosition_ = 0;
  PlatformError userFileError_ = PlatformError::None;
  std::size_t lastReadLength_ = 0;
};

}  // namespace korvante::tools
