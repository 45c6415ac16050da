// The platform on a POSIX system: standard descriptors, termios, signals and plain files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix_deferred_write.h"
#include "platform/posix/posix_standard_files.h"

namespace korvante {

// Beyond the contract of every host, the POSIX open:
// - finds a name in a directory that cannot be listed in upper, then in lower case;
// - takes the write access of a ReadWrite open only at the first write or cut, so that a file
//   only read shows no write open; on a file that may be written but not read, it gives a
//   handle whose first read fails;
// - on the file that is open for writing as standard output or error, writes through that
//   descriptor, from its position;
// - on a file this platform opened for reading, takes no write access before the channels
//   refuse the output open.
class PosixPlatform final : public Platform {
 public:
  PosixPlatform();
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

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
  // Random-access handles that are open for reading only until their first write or cut.
  DeferredWriteAccess deferredWrites_;
  // Output handles that write through standard output or error, on whose file they are.
  StandardFileRoutes standardFileRoutes_;
};

}  // namespace korvante
