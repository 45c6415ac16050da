// An open that waits for a lease holder (a sync tool, Samba's oplocks) as any program's
// blocking open does, but no longer than the kernel gives a holder to give way.
#pragma once

#include <chrono>
#include <string>

namespace korvante {

// The kernel's lease break time in /proc/sys/fs/lease-break-time, or at `breakTimeFile`; its
// default of 45 seconds where the file cannot be read or holds no number.
std::chrono::seconds leaseBreakTime(const std::string& breakTimeFile);

// The longest an open waits for a holder: the break time read once, and a small margin.
std::chrono::milliseconds leaseWaitLimit();

// Opens `name` in the directory `directory` (AT_FDCWD or a descriptor) with `flags`, which hold
// O_NONBLOCK so that a FIFO is never waited for. When a lease holder must first give way
// (EWOULDBLOCK), the open is made again blocking, under a timer of `limit()` (asked only then):
// only the timer's interruption ends the wait, every other signal's is retried, so a holder
// that takes its lease again at once gains nothing. -1 with EWOULDBLOCK once the limit has
// passed. The signal action, the signal mask and the timer are put back before it returns.
int openWaitingForLease(int directory, const char* name, int flags,
                        std::chrono::milliseconds (*limit)() = leaseWaitLimit);

}  // namespace korvante
