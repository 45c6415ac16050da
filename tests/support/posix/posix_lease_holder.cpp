/*
 * Forks a child that takes a file lease, counts the kernel's requests to break it and reports
 * through a pipe. The constructor waits for the first byte, 'L' for a lease held or 'X' for a
 * refusal. The child then waits for SIGIO and SIGTERM until its time is up, and writes the count
 * as its last byte. breaksAsked ends it with SIGTERM and reads that count; the destructor kills a
 * child not yet reaped.
 */
#include "support/posix/posix_lease_holder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace korvante::testing {

LeaseHolder::LeaseHolder(const std::string& path, int leaseType, Way way, int seconds) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGIO);
  sigaddset(&signals, SIGTERM);
  child_ = ::fork();
  if (child_ == 0) {
    // The break and the end are awaited, never taken as signals; blocked before the lease.
    ::sigprocmask(SIG_BLOCK, &signals, nullptr);
    // The kernel grants a read lease only on a descriptor opened read-only.
    const int fd = ::open(path.c_str(), (leaseType == F_WRLCK ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0 || ::fcntl(fd, F_SETLEASE, leaseType) != 0) {
      static_cast<void>(::write(ends[1], "X", 1));
      ::_exit(1);
    }
    static_cast<void>(::write(ends[1], "L", 1));
    timespec end{};
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    end.tv_sec += seconds;
    int breaks = 0;
    for (;;) {
      timespec now{};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      if (now.tv_sec > end.tv_sec || (now.tv_sec == end.tv_sec && now.tv_nsec >= end.tv_nsec)) {
        break;
      }
      // Waiting in slices of 10 ms lets the deadline be checked even when no signal comes.
      const timespec patience{0, 10 * 1000 * 1000};
      const int signal = ::sigtimedwait(&signals, nullptr, &patience);
      if (signal == SIGTERM) break;
      if (signal != SIGIO) continue;
      ++breaks;
      if (way == Way::GivesWay) ::fcntl(fd, F_SETLEASE, F_UNLCK);
      if (way == Way::TakesItAgain) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        // Taken again as soon as the kernel lets it: a blocked open that has begun wins.
        while (::fcntl(fd, F_SETLEASE, leaseType) != 0) {
          ::clock_gettime(CLOCK_MONOTONIC, &now);
          if (now.tv_sec >= end.tv_sec) break;
          const timespec pause{0, 1000 * 1000};
          ::nanosleep(&pause, nullptr);
        }
      }
    }
    // The report is a single byte, so 300 breaks are told as 255.
    const unsigned char count = static_cast<unsigned char>(breaks > 255 ? 255 : breaks);
    static_cast<void>(::write(ends[1], &count, 1));
    ::_exit(0);
  }
  ::close(ends[1]);
  reports_ = ends[0];
  char report = 0;
  while (::read(reports_, &report, 1) < 0 && errno == EINTR) {
  }
  // After a failed fork, or a child that died before reporting, the read meets end of file and
  // `report` stays 0.
  holding_ = child_ > 0 && report == 'L';
}

LeaseHolder::~LeaseHolder() {
  if (child_ > 0) {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  if (reports_ >= 0) ::close(reports_);
}

int LeaseHolder::breaksAsked() {
  if (child_ <= 0) return -1;
  ::kill(child_, SIGTERM);
  unsigned char count = 0;
  ssize_t n = 0;
  while ((n = ::read(reports_, &count, 1)) < 0 && errno == EINTR) {
  }
  ::waitpid(child_, nullptr, 0);
  // Once the child is reaped its ID may pass to another process, so the destructor must not signal
  // it.
  child_ = -1;
  return n == 1 ? count : -1;
}

}  // namespace korvante::testing
