// A file the run has open on a POSIX system, as its open found it. Beyond what every host's
// file does:
// - a write-protected file is one whose open asked for writing on a read-only file system and
//   was given reading: every write and cut fails with WriteProtected, which no call asks again;
// - a file that standard output or error is open on is written through that descriptor, from
//   its position and in its mode, and never cut; the file's own descriptor stays open beside
//   it and holds the lock (a lock taken through the duplicate would belong to the descriptor
//   the program was started with, and outlast the run);
// - a file held without a descriptor refuses every read, write and cut, and gives the length
//   its open found: one its user may write but not read, in the write-only open of a file that
//   is only read, and the file a creation found already there, which is only closed.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace korvante {

class PosixFile final : public PlatformFile {
 public:
  // How the file may be used, as its open learnt it.
  enum class Use : std::uint8_t {
    // Opened for reading only: writes and cuts are refused.
    Reading,
    // Opened with write access.
    Writing,
    // Asked for writing on a read-only file system, and opened for reading only.
    WriteProtected,
    // Held without a descriptor.
    Held,
  };

  // The object comes before its descriptor, so that a heap that gives no room for it leaves
  // nothing open; `length` is the file's length as its open found it.
  PosixFile(const FileIdentity& identity, std::uint64_t length);
  ~PosixFile() override;

  // Takes `descriptor`, through which every call goes, used as `use` says.
  void take(int descriptor, Use use);
  // Takes the duplicate of a standard descriptor, written through, with the file's own
  // descriptor (-1 for a socket, which no open reaches) kept beside it.
  void takeStandardRoute(int duplicate, int ownDescriptor);

  PlatformResult<std::size_t> readAt(std::uint64_t position,
                                     std::span<std::uint8_t> destination) override;
  WriteResult write(std::span<const std::uint8_t> bytes) override;
  PlatformResult<std::uint64_t> length() override;
  PlatformError cutHere() override;
  PlatformError close() override;

 private:
  int descriptor_ = -1;
  int ownDescriptor_ = -1;
  Use use_ = Use::Held;
  bool writesThroughStandard_ = false;
  std::uint64_t lengthAtOpen_ = 0;
};

}  // namespace korvante
