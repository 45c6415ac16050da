// What libfaketime leaves in /dev/shm. Preloaded into a process, it keeps a semaphore and a
// shared memory segment there, named by that process's ID, and leaves both behind when the
// process ends without running its destructors (qemu-user's exit, a signal). A later process
// with the same ID finds them, and dies before main when they are not its own to open.
#pragma once

#include <sys/types.h>

namespace korvante::testing {

// Removes libfaketime's entries for `processId`, if there are any. Async-signal-safe: a forked
// child calls it for itself before it starts the program, and the test again once it has gone.
void removeFaketimeEntries(pid_t processId) noexcept;

}  // namespace korvante::testing
