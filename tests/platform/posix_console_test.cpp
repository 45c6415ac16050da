// The console behaviour of the POSIX platform at the ends of a run, under a real
// pseudo-terminal and with standard input and output redirected.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/posix/posix_platform.h"
#include "runtime/run_time.h"
#include "runtime/start_up.h"
#include "support/child_process.h"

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
  PosixPlatform platform;
  const int code = startUp(platform, program);
  termios after{};
  tcgetattr(STDIN_FILENO, &after);
  if (!sameSettings(before, after)) return 3;
  if (!interruptIsDefault()) return 4;
  return code;
}

TEST(PosixConsole, KeyPromptWaitsForAFreshKeyWithoutEcho) {
  // "x" and a line end are typed before the prompt: the terminal echoes them at once, and
  // the prompt must discard them and wait for the next key, which is not echoed.
  const auto result = runChildOnTerminal([] { return runAndCheckRestored(failWithOverflow); },
                                         "x\n", promptText, "k");
  EXPECT_TRUE(result.waitedForKey);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "x\n" + overflowReport + "\r\n" + promptText + "\r\n");
}

TEST(PosixConsole, ControlCAnswersThePromptLikeAnyKey) {
  const auto result = runChildOnTerminal([] { return runAndCheckRestored(failWithOverflow); }, "",
                                         promptText, "\x03");
  EXPECT_TRUE(result.waitedForKey);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, overflowReport + "\r\n" + promptText + "\r\n");
}

TEST(PosixConsole, ControlCDuringTheRunChangesNothing) {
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

TEST(PosixConsole, DivideTrapEndsAsDivisionByZero) {
  const auto result = runChild([] {
    struct sigaction before {};
    sigaction(SIGFPE, nullptr, &before);
    PosixPlatform platform;
    const int code = startUp(platform, [](RunTime& rt) {
      const ServiceCall call(rt.callLocation, someCall);
      raise(SIGFPE);
    });
    struct sigaction after {};
    sigaction(SIGFPE, nullptr, &after);
    return after.sa_handler == before.sa_handler ? code : 5;
  });
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "\r\nDivision by zero in module KORVANTE at address 1000:0042\r\n");
}

// Runs the failing program with standard output on `outputFd`; returns its wait status.
int statusWithOutputOn(int outputFd) {
  const pid_t child = fork();
  if (child == 0) {
    dup2(outputFd, STDOUT_FILENO);
    const int nullInput = open("/dev/null", O_RDONLY);
    dup2(nullInput, STDIN_FILENO);
    PosixPlatform platform;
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
