// The console behaviour of the POSIX platform at the ends of a run, under a real
// pseudo-terminal and with standard input and output redirected.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_platform.h"
#include "runtime/run_time.h"
#include "runtime/start_up.h"
#include "support/posix/child_process.h"

namespace korvante {
namespace {

using testing::runChild;
using testing::runChildOnTerminal;

constexpr CallSite someCall{0x0042};
const std::string overflowReport = "\r\nOverflow in module KORVANTE at address 1000:0042\r\n";
const std::string promptText = "Hit any key to return to system";

void failWithOverflow(RunTime& rt) {
  const ServiceCall call(rt.callLocation, someCall);
  raiseRunTimeError(rt.callLocation, ErrorNumber::Overflow);
}

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool interruptIsDefault() {
  struct sigaction current {};
  sigaction(SIGINT, nullptr, &current);
  return current.sa_handler == SIG_DFL;
}

// Runs the program under start-up; exits 0 only when start-up gave 0 and put the terminal
// settings and the break reaction back as they were.
int runAndCheckRestored(const ProgramRun& program) {
  termios before{};
  tcgetattr(STDIN_FILENO, &before);
  HostPlatform platform;
  const int code = startUp(platform, program);
  termios after{};
  tcgetattr(STDIN_FILENO, &after);
  if (!sameSettings(before, after)) return 3;
  if (!interruptIsDefault()) return 4;
  return code;
}

TEST(PosixConsole, KeyPromptWaitsForAFreshKeyWithoutEcho) {
  if (const std::string why = testing::whyNoTerminal(); !why.empty()) GTEST_SKIP() << why;
  // "x" and a line end are typed before the prompt: the terminal echoes them at once, and
  // the prompt must discard them and wait for the next key, which is not echoed.
  const auto result = runChildOnTerminal([] { return runAndCheckRestored(failWithOverflow); },
                                         "x\n", promptText, "k");
  EXPECT_TRUE(result.waitedForKey);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "x\n" + overflowReport + "\r\n" + promptText + "\r\n");
}

TEST(PosixConsole, ControlCAnswersThePromptLikeAnyKey) {
  if (const std::string why = testing::whyNoTerminal(); !why.empty()) GTEST_SKIP() << why;
  const auto result = runChildOnTerminal([] { return runAndCheckRestored(failWithOverflow); }, "",
                                         promptText, "\x03");
  EXPECT_TRUE(result.waitedForKey);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, overflowReport + "\r\n" + promptText + "\r\n");
}

TEST(PosixConsole, ControlCDuringTheRunChangesNothing) {
  if (const std::string why = testing::whyNoTerminal(); !why.empty()) GTEST_SKIP() << why;
  const auto result = runChildOnTerminal(
      [] {
        // The test's own set-up: no echo, so only the program's bytes arrive.
        termios quiet{};
        tcgetattr(STDIN_FILENO, &quiet);
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        return runAndCheckRestored([](RunTime& rt) {
          const std::uint8_t ready = 'R';
          rt.platform.writeStandardOutput({&ready, 1});
          std::this_thread::sleep_for(std::chrono::milliseconds(600));
        });
      },
      "", "R", "\x03");
  EXPECT_TRUE(result.waitedForKey);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "R");
}

TEST(PosixConsole, InputFromNullDeviceNeitherPromptsNorWaits) {
  const auto result = runChild([] { return runAndCheckRestored(failWithOverflow); });
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, overflowReport);
}

// The processor's divide trap as the kernel delivers it: SIGFPE with FPE_INTDIV. A process
// may send itself a signal with that code; the processor divides where it traps on a zero.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
volatile int zeroDivisor = 0;
__attribute__((no_sanitize("undefined"))) void divideByZero() {
  zeroDivisor = 7 / zeroDivisor;
}
#endif

void sendDivideTrap() {
  siginfo_t info{};
  info.si_signo = SIGFPE;
  info.si_code = FPE_INTDIV;
  syscall(SYS_rt_sigqueueinfo, getpid(), SIGFPE, &info);
}

struct DivideTrap {
  std::string name;
  void (*strike)();
};

std::vector<DivideTrap> divideTraps() {
  std::vector<DivideTrap> traps{{"FPE_INTDIV sent by the process itself", sendDivideTrap}};
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
  traps.push_back({"integer divide by zero", divideByZero});
#endif
  return traps;
}

TEST(PosixConsole, WriteSignalsAreIgnoredWhileThePlatformStands) {
  // A reader gone and the file size limit make writes fail, not the process end.
  const auto result = runChild([] {
    const auto handler = [](int signal) {
      struct sigaction current {};
      sigaction(signal, nullptr, &current);
      return current.sa_handler;
    };
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    int code = 0;
    {
      HostPlatform platform;
      if (handler(SIGPIPE) != SIG_IGN || handler(SIGXFSZ) != SIG_IGN) code = 1;
    }
    if (handler(SIGPIPE) != SIG_DFL || handler(SIGXFSZ) != SIG_DFL) code += 2;
    return code;
  });
  EXPECT_EQ(result.exitCode, 0);
}

TEST(PosixConsole, DivideTrapEndsAsDivisionByZero) {
  for (const DivideTrap& trap : divideTraps()) {
    const auto result = runChild([&] {
      struct sigaction before {};
      sigaction(SIGFPE, nullptr, &before);
      HostPlatform platform;
      const int code = startUp(platform, [&](RunTime& rt) {
        const ServiceCall call(rt.callLocation, someCall);
        trap.strike();
      });
      struct sigaction after {};
      sigaction(SIGFPE, nullptr, &after);
      return after.sa_handler == before.sa_handler ? code : 5;
    });
    EXPECT_EQ(result.exitCode, 0) << trap.name;
    EXPECT_EQ(result.output, "\r\nDivision by zero in module KORVANTE at address 1000:0042\r\n")
        << trap.name;
  }
}

TEST(PosixConsole, SigfpeFromOutsideIsNoDivideTrap) {
  // Sent by kill (SI_USER), sigqueue (SI_QUEUE) or raise (SI_TKILL) during the run: the
  // default action ends the process, and nothing is reported; ignored before, it stays so.
  struct Case {
    std::string name;
    void (*send)();
    bool ignored;
    int exitCode;  // -1: ended by the signal
    std::string output;
  };
  const Case cases[] = {
      {"kill", [] { kill(getpid(), SIGFPE); }, false, -1, ""},
      {"sigqueue", [] { sigqueue(getpid(), SIGFPE, sigval{}); }, false, -1, ""},
      {"raise", [] { raise(SIGFPE); }, false, -1, ""},
      {"raise, ignored before", [] { raise(SIGFPE); }, true, 0, overflowReport},
  };
  for (const Case& c : cases) {
    const auto result = runChild([&] {
      if (c.ignored) signal(SIGFPE, SIG_IGN);
      HostPlatform platform;
      return startUp(platform, [&](RunTime& rt) {
        c.send();
        failWithOverflow(rt);
      });
    });
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(result.output, c.output) << c.name;
  }
}

TEST(PosixConsole, SigfpeDuringAnEndNeverStartsAnEndAgain) {
  // A SIGFPE from outside while an end runs (here from its closing) takes the default action:
  // the report stands once and the process ends by the signal.
  struct Case {
    std::string name;
    bool divide;  // the run ends by the divide trap, else by Overflow
    std::string report;
  };
  const Case cases[] = {
      {"divide trap", true, "\r\nDivision by zero in module KORVANTE at address 1000:0042\r\n"},
      {"overflow", false, overflowReport},
  };
  for (const Case& c : cases) {
    const auto result = runChild([&] {
      HostPlatform platform;
      // Three at most, so that an end that starts again still comes to an end.
      int signalsLeft = 3;
      return startUp(platform, [&](RunTime& rt) {
        rt.ends.registerEndAction(EndList::ClosingActions, [&] {
          if (signalsLeft-- > 0) raise(SIGFPE);
        });
        if (!c.divide) failWithOverflow(rt);
        const ServiceCall call(rt.callLocation, someCall);
        sendDivideTrap();
      });
    });
    EXPECT_EQ(result.exitCode, -1) << c.name;
    EXPECT_EQ(result.output, c.report) << c.name;
  }
}

// A signal every millisecond, with a handler that lets calls fail with EINTR.
class InterruptingTimer {
 public:
  InterruptingTimer() {
    struct sigaction tick {};
    tick.sa_handler = [](int) {};
    sigemptyset(&tick.sa_mask);
    sigaction(SIGALRM, &tick, nullptr);
    const itimerval often{{0, 1000}, {0, 1000}};
    setitimer(ITIMER_REAL, &often, nullptr);
  }
  ~InterruptingTimer() {
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
  }
  InterruptingTimer(const InterruptingTimer&) = delete;
  InterruptingTimer& operator=(const InterruptingTimer&) = delete;
};

TEST(PosixConsole, InterruptedTerminalCallsAreRepeated) {
  if (const std::string why = testing::whyNoTerminal(); !why.empty()) GTEST_SKIP() << why;
  const auto result = runChildOnTerminal(
      [] {
        const InterruptingTimer timer;
        return runAndCheckRestored(failWithOverflow);
      },
      "", promptText, "k");
  EXPECT_TRUE(result.waitedForKey);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, overflowReport + "\r\n" + promptText + "\r\n");
}

TEST(PosixConsole, FullNonBlockingOutputWaitsThroughInterruptions) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  ASSERT_EQ(fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK), 0);
  std::string filler;
  const std::string block(4096, 'f');
  while (true) {
    const ssize_t put = write(pipeEnds[1], block.data(), block.size());
    if (put <= 0) break;
    filler.append(block, 0, static_cast<std::size_t>(put));
  }
  // More than the pipe holds, so the write waits several times.
  const std::string message(200'000, 'm');
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    const InterruptingTimer timer;
    HostPlatform platform;
    platform.writeStandardOutput(
        {reinterpret_cast<const std::uint8_t*>(message.data()), message.size()});
    _exit(0);
  }
  close(pipeEnds[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::string drained;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(pipeEnds[0], buffer, sizeof buffer)) != 0) {
    if (got > 0) drained.append(buffer, static_cast<std::size_t>(got));
    if (got < 0 && errno != EINTR) break;
  }
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(drained == filler + message)
      << drained.size() << " bytes of " << filler.size() + message.size();
}

// Runs the failing program with standard output on `outputFd`; returns its wait status.
int statusWithOutputOn(int outputFd) {
  const pid_t child = fork();
  if (child == 0) {
    dup2(outputFd, STDOUT_FILENO);
    const int nullInput = open("/dev/null", O_RDONLY);
    dup2(nullInput, STDIN_FILENO);
    HostPlatform platform;
    _exit(startUp(platform, failWithOverflow));
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST(PosixConsole, ClosedPipeOrFullDeviceOnStandardOutputNeverFails) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  close(pipeEnds[0]);
  const int closedPipe = statusWithOutputOn(pipeEnds[1]);
  close(pipeEnds[1]);
  EXPECT_TRUE(WIFEXITED(closedPipe) && WEXITSTATUS(closedPipe) == 0) << closedPipe;

  const int full = open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "/dev/full is not available on this machine";
  const int fullDevice = statusWithOutputOn(full);
  close(full);
  EXPECT_TRUE(WIFEXITED(fullDevice) && WEXITSTATUS(fullDevice) == 0) << fullDevice;
}

}  // namespace
}  // namespace korvante
