// The platform on Windows: the Win32 console, standard handles and files, nothing of the C
// run-time's emulation of POSIX in between.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace korvante {

class Win32Platform final : public Platform {
 public:
  Win32Platform();
  ~Win32Platform() override;
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  void writeStandardOutput(std::span<const std::uint8_t> bytes) override;
  bool standardInputIsConsole() override;
  bool standardOutputIsConsole() override;
  void flushAndReadKey() override;
  void breakHandlingOff() override;
  void breakHandlingBack() override;
  LocalDate localDate() override;
  std::optional<std::string> environmentValue(std::string_view name) override;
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
  bool breakHandlerSet_ = false;  // the handler that makes the break keys ordinary keys
  unsigned savedErrorMode_ = 0;   // the process's error mode before this platform's
};

}  // namespace korvante
