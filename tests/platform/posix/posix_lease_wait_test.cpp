// The bounded wait for a lease holder, below the platform: the break time as the kernel's file
// gives it, and a blocking open under a timer against a holder that never gives way, with a
// limit far shorter than the kernel's break time, so no global setting is changed.
#include "platform/posix/posix_lease_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "support/posix/posix_lease_holder.h"
#include "support/scratch_directory.h"

namespace korvante {
namespace {

using testing::LeaseHolder;
using testing::ScratchDirectory;

TEST(LeaseBreakTime, IsTheKernelsNumberOrItsDefault) {
  struct Case {
    const char* text;  // nullptr: no file
    long seconds;
  };
  const Case cases[] = {
      {"45\n", 45}, {"7\n", 7},   {"0\n", 0},    {"120", 120},  {"", 45},
      {"x\n", 45},  {"-3\n", 45}, {"5 s\n", 45}, {nullptr, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "no file" : c.text);
    ScratchDirectory dir;
    if (c.text != nullptr) dir.writeFile("lease-break-time", std::string(c.text));
    EXPECT_EQ(leaseBreakTime(dir.pathOf("lease-break-time")).count(), c.seconds);
  }
}

volatile sig_atomic_t otherSignals = 0;
extern "C" void countOtherSignal(int) {
  otherSignals = otherSignals + 1;
}

// The handler and the flags that a program sets (the C library adds its own on the way).
bool sameAction(const struct sigaction& a, const struct sigaction& b) {
  constexpr auto programFlags = static_cast<int>(SA_RESTART | SA_SIGINFO | SA_NODEFER);
  return a.sa_handler == b.sa_handler && (a.sa_flags & programFlags) == (b.sa_flags & programFlags);
}

// Past its limit the wait ends as a refusal, another signal's interruption does not end it, and
// the alarm's action, the signal mask and the timer are as they were.
TEST(LeaseWait, EndsAtItsLimitAndPutsBackWhatItSwitched) {
  ScratchDirectory dir;
  dir.writeFile("leased", "the holder's\n");
  LeaseHolder holder(dir.pathOf("leased"), F_RDLCK, LeaseHolder::Way::NeverGivesWay, 20);
  if (!holder.holding()) GTEST_SKIP() << "no lease on a file here";

  struct sigaction other {};
  other.sa_handler = countOtherSignal;
  sigemptyset(&other.sa_mask);
  struct sigaction formerOther {};
  ASSERT_EQ(::sigaction(SIGUSR1, &other, &formerOther), 0);
  struct sigaction alarmBefore {};
  alarmBefore.sa_handler = SIG_IGN;
  sigemptyset(&alarmBefore.sa_mask);
  struct sigaction formerAlarm {};
  ASSERT_EQ(::sigaction(SIGALRM, &alarmBefore, &formerAlarm), 0);
  sigset_t maskBefore;
  sigemptyset(&maskBefore);
  sigaddset(&maskBefore, SIGALRM);
  sigset_t formerMask;
  ASSERT_EQ(::sigprocmask(SIG_BLOCK, &maskBefore, &formerMask), 0);
  ASSERT_EQ(::sigprocmask(SIG_BLOCK, nullptr, &maskBefore), 0);

  // Another process sends the other signal, as one would to the program: no thread of this
  // one (under qemu-i386 a thread that ends during the blocked open cannot be joined).
  otherSignals = 0;
  const pid_t waiter = ::getpid();
  const pid_t interrupter = ::fork();
  ASSERT_GE(interrupter, 0);
  if (interrupter == 0) {
    ::usleep(100000);
    ::kill(waiter, SIGUSR1);
    ::_exit(0);
  }
  const auto start = std::chrono::steady_clock::now();
  const int fd =
      openWaitingForLease(AT_FDCWD, dir.pathOf("leased").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC,
                          [] { return std::chrono::milliseconds(400); });
  const int error = errno;
  const auto waited = std::chrono::steady_clock::now() - start;
  int status = 0;
  ASSERT_EQ(::waitpid(interrupter, &status, 0), interrupter);

  EXPECT_EQ(fd, -1);
  EXPECT_EQ(error, EWOULDBLOCK);
  EXPECT_EQ(otherSignals, 1);
  // Not ended by the other signal, and not waiting for the kernel's own end of the lease.
  EXPECT_GE(waited, std::chrono::milliseconds(400));
  EXPECT_LT(waited, std::chrono::seconds(10));
  struct sigaction alarmAfter {};
  ASSERT_EQ(::sigaction(SIGALRM, nullptr, &alarmAfter), 0);
  EXPECT_TRUE(sameAction(alarmAfter, alarmBefore));
  sigset_t maskAfter;
  ASSERT_EQ(::sigprocmask(SIG_BLOCK, nullptr, &maskAfter), 0);
  EXPECT_EQ(sigismember(&maskAfter, SIGALRM), 1);
  itimerval timer{};
  ASSERT_EQ(::getitimer(ITIMER_REAL, &timer), 0);
  EXPECT_EQ(timer.it_value.tv_sec, 0);
  EXPECT_EQ(timer.it_value.tv_usec, 0);
  EXPECT_EQ(timer.it_interval.tv_usec, 0);
  EXPECT_GE(holder.breaksAsked(), 1);

  ::sigprocmask(SIG_SETMASK, &formerMask, nullptr);
  ::sigaction(SIGALRM, &formerAlarm, nullptr);
  ::sigaction(SIGUSR1, &formerOther, nullptr);
}

// A holder that takes its lease again at once loses to the blocked open, as to any program's.
TEST(LeaseWait, AHolderThatTakesItsLeaseAgainGainsNothing) {
  ScratchDirectory dir;
  dir.writeFile("leased", "the holder's\n");
  LeaseHolder holder(dir.pathOf("leased"), F_RDLCK, LeaseHolder::Way::TakesItAgain, 8);
  if (!holder.holding()) GTEST_SKIP() << "no lease on a file here";
  const int fd =
      openWaitingForLease(AT_FDCWD, dir.pathOf("leased").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC,
                          [] { return std::chrono::milliseconds(30000); });
  EXPECT_GE(fd, 0) << std::strerror(errno);
  if (fd >= 0) ::close(fd);
  const int breaks = holder.breaksAsked();
  EXPECT_GE(breaks, 1);
  EXPECT_LE(breaks, 2);
}

}  // namespace
}  // namespace korvante
