// The translation of POSIX error numbers into platform conditions, and the calls on a
// descriptor that every part of the layer makes one way: repeated when a signal interrupts
// them, written whole, closed once.
#pragma once

#include <cerrno>
#include <cstdint>
#include <span>
#include <type_traits>

#include "platform/platform.h"
#include "platform/tool_platform.h"

namespace korvante {

// What a failed call found beside its errno, where DOS told the outcomes apart and POSIX
// does not.
struct ErrnoFacts {
  // ENOENT: whether the directory part of the name exists (no such file) or not (no such
  // path); POSIX says ENOENT for both.
  bool directoryExists = true;
  // EEXIST of an exclusive creation: whether what stands at the name is a link or a directory.
  bool linkOrDirectoryAtName = false;
  // The failure is the output open's lock, not the open itself.
  bool outputLock = false;
  // The failure is getcwd's, for the full path of a name.
  bool currentDirectory = false;
};

// The one table from errno values to platform conditions.
PlatformError fromErrno(int error, const ErrnoFacts& facts = {});

// What in the path of a name is at fault when a call on it failed with `error`: None where
// the errno names no such cause.
PathFault pathFaultFromErrno(int error);

// Closes `fd` when it is open and marks it closed; the condition of a failing close. Linux
// releases the descriptor even when close reports EINTR, so it is never closed twice and an
// interruption is no failure.
PlatformError closeDescriptor(int& fd);

// Calls `call` again for as long as a signal interrupts it: a failure with EINTR is no
// failure of the file, and DOS had no such thing. `call` returns -1 or a null pointer with
// errno set when it fails.
template <typename Call>
auto retryInterrupted(Call&& call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    bool failed = false;
    if constexpr (std::is_pointer_v<decltype(result)>) {
      failed = result == nullptr;
    } else {
      failed = result == -1;
    }
    if (!failed || errno != EINTR) return result;
  }
}

// A descriptor left non-blocking by whoever started the program (a standard descriptor, or a
// socket written through): waits until it can take bytes (POLLOUT) or give them (POLLIN)
// again; false when it never will. An error or a hang-up is left to the next call, which tells
// a closed reader or the end of input.
bool waitUntilReady(int fd, short events);

// Writes all of `bytes` to `fd` from its position: interruptions repeated, a descriptor that
// would block waited for. What was written, and the condition of the write that failed; a
// write that takes nothing without saying why ends it with no condition.
WriteResult writeAll(int fd, std::span<const std::uint8_t> bytes);

}  // namespace korvante
