// The translation of POSIX error numbers into platform conditions, and the one place where
// interrupted system calls are repeated.
#pragma once

#include <cerrno>
#include <type_traits>

#include "platform/platform.h"

namespace korvante {

// The one table from errno values to platform conditions.
PlatformError fromErrno(int error);
// The same for the current directory's path, as the full path of a name takes it.
PlatformError fullPathErrorFromErrno(int error);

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

}  // namespace korvante
