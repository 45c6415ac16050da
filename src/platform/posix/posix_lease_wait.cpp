#include "platform/posix/posix_lease_wait.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "platform/posix/posix_errors.h"

namespace korvante {
namespace {

constexpr std::chrono::seconds kernelDefaultBreakTime{45};
// Past the break time the kernel has ended the lease itself; the margin lets its own end come
// first, so that only a holder that took its lease again meets the timer.
constexpr std::chrono::milliseconds marginPastBreakTime{2000};
// A timer signal that came just before the open began is sent again after this long.
constexpr std::chrono::milliseconds timerRepeat{50};

volatile sig_atomic_t waitEnded = 0;

extern "C" void endWait(int) {
  waitEnded = 1;
}

timeval asTimeval(std::chrono::milliseconds span) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(span.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((span.count() % 1000) * 1000);
  return value;
}

// SIGALRM and ITIMER_REAL, switched for one wait and put back on every way out.
class WaitTimer {
 public:
  explicit WaitTimer(std::chrono::milliseconds limit) {
    waitEnded = 0;
    struct sigaction action {};
    action.sa_handler = endWait;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: the interruption is what ends the blocked open.
    action.sa_flags = 0;
    actionSet_ = ::sigaction(SIGALRM, &action, &formerAction_) == 0;
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    maskSet_ = ::sigprocmask(SIG_UNBLOCK, &alarm, &formerMask_) == 0;
    itimerval timer{};
    timer.it_value = asTimeval(limit.count() > 0 ? limit : std::chrono::milliseconds{1});
    timer.it_interval = asTimeval(timerRepeat);
    timerSet_ = actionSet_ && ::setitimer(ITIMER_REAL, &timer, &formerTimer_) == 0;
  }
  ~WaitTimer() {
    if (timerSet_) ::setitimer(ITIMER_REAL, &formerTimer_, nullptr);
    // A signal of the stopped timer may still be pending: it is taken here, by our handler.
    if (maskSet_) ::sigprocmask(SIG_SETMASK, &formerMask_, nullptr);
    if (actionSet_) ::sigaction(SIGALRM, &formerAction_, nullptr);
  }
  WaitTimer(const WaitTimer&) = delete;
  WaitTimer& operator=(const WaitTimer&) = delete;

  bool running() const { return timerSet_; }

 private:
  struct sigaction formerAction_ {};
  sigset_t formerMask_{};
  itimerval formerTimer_{};
  bool actionSet_ = false;
  bool maskSet_ = false;
  bool timerSet_ = false;
};

}  // namespace

std::chrono::seconds leaseBreakTime(const std::string& breakTimeFile) {
  int fd = retryInterrupted([&] { return ::open(breakTimeFile.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) return kernelDefaultBreakTime;
  char text[32];
  const ssize_t length = retryInterrupted([&] { return ::read(fd, text, sizeof text); });
  static_cast<void>(closeDescriptor(fd));
  if (length <= 0) return kernelDefaultBreakTime;
  long seconds = 0;
  const char* const end = text + length;
  const auto [stop, error] = std::from_chars(text, end, seconds);
  if (error != std::errc{} || stop == text || (stop != end && *stop != '\n') || seconds < 0) {
    return kernelDefaultBreakTime;
  }
  return std::chrono::seconds{seconds};
}

std::chrono::milliseconds leaseWaitLimit() {
  static const std::chrono::milliseconds limit =
      leaseBreakTime("/proc/sys/fs/lease-break-time") + marginPastBreakTime;
  return limit;
}

int openWaitingForLease(int directory, const char* name, int flags,
                        std::chrono::milliseconds (*limit)()) {
  int fd = retryInterrupted([&] { return ::openat(directory, name, flags, 0666); });
  if (fd >= 0 || errno != EWOULDBLOCK) return fd;
  // Only a regular file has a lease; a name that leads elsewhere keeps its answer.
  struct stat status {};
  if (retryInterrupted([&] { return ::fstatat(directory, name, &status, 0); }) != 0 ||
      !S_ISREG(status.st_mode)) {
    errno = EWOULDBLOCK;
    return -1;
  }
  int error = EWOULDBLOCK;
  {
    const WaitTimer timer(limit());
    while (timer.running() && waitEnded == 0) {
      fd = ::openat(directory, name, flags & ~O_NONBLOCK, 0666);
      if (fd >= 0) return fd;
      if (errno != EINTR) {
        error = errno;
        break;
      }
    }
  }
  errno = error;
  return -1;
}

}  // namespace korvante
