// What a POSIX host keeps of a file the run has open, as its open found it. Beyond what every
// host's file does:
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

#include "platform/host_platform.h"

namespace korvante {

struct HostFile::State {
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

  // `lengthAtOpen` is the file's length as its open found it.
  explicit State(std::uint64_t length) : lengthAtOpen(length) {}

  // Takes `fd`, through which every call goes, used as `how` says.
  void take(int fd, Use how) {
    descriptor = fd;
    use = how;
  }
  // Takes the duplicate of a standard descriptor, written through, with the file's own
  // descriptor (-1 for a socket, which no open reaches) kept beside it.
  void takeStandardRoute(int duplicate, int own) {
    descriptor = duplicate;
    ownDescriptor = own;
    use = Use::Writing;
    writesThroughStandard = true;
  }

  int descriptor = -1;
  int ownDescriptor = -1;
  Use use = Use::Held;
  bool writesThroughStandard = false;
  std::uint64_t lengthAtOpen = 0;
};

// A host file of `identity` whose open found it `length` bytes long, with no descriptor yet.
std::unique_ptr<HostFile> newHostFile(const FileIdentity& identity, std::uint64_t length);

}  // namespace korvante
