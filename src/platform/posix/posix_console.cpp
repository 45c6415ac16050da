// Standard output, the terminal, and the signals the run switches on a POSIX system.
#include <setjmp.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_platform.h"

namespace korvante {
namespace {

sigjmp_buf divideTrapContext;

extern "C" void onDivideSignal(int) {
  siglongjmp(divideTrapContext, 1);
}

}  // namespace

struct PosixPlatform::SavedSignals {
  bool breakSaved = false;
  struct sigaction interrupt {};
  bool fileSizeSaved = false;
  struct sigaction fileSize {};
};

PosixPlatform::PosixPlatform() : savedSignals_(std::make_unique<SavedSignals>()) {}

PosixPlatform::~PosixPlatform() = default;

void PosixPlatform::writeStandardOutput(std::span<const std::uint8_t> bytes) {
  // A closed pipe must neither kill the program nor fail the report: hold SIGPIPE back
  // during the write and take away any SIGPIPE the write itself caused.
  sigset_t pipeOnly, previousMask, pending;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigprocmask(SIG_BLOCK, &pipeOnly, &previousMask);
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  bool brokenPipe = false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      brokenPipe = n < 0 && errno == EPIPE;
      break;
    }
  }
  if (brokenPipe && !wasPending) {
    const timespec noWait{0, 0};
    sigtimedwait(&pipeOnly, nullptr, &noWait);
  }
  sigprocmask(SIG_SETMASK, &previousMask, nullptr);
}

bool PosixPlatform::standardInputIsConsole() {
  return ::isatty(STDIN_FILENO) == 1;
}

bool PosixPlatform::standardOutputIsConsole() {
  return ::isatty(STDOUT_FILENO) == 1;
}

void PosixPlatform::flushAndReadKey() {
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0) {
    unsigned char key = 0;
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
  }
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

void PosixPlatform::breakHandlingOff() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  SavedSignals& saved = *savedSignals_;
  saved.breakSaved = ::sigaction(SIGINT, &ignore, &saved.interrupt) == 0;
  // A write beyond the file size limit must come back as a short write ("Disk full"), as a
  // full disk did, instead of killing the process.
  saved.fileSizeSaved = ::sigaction(SIGXFSZ, &ignore, &saved.fileSize) == 0;
}

void PosixPlatform::breakHandlingBack() {
  SavedSignals& saved = *savedSignals_;
  if (saved.breakSaved) ::sigaction(SIGINT, &saved.interrupt, nullptr);
  if (saved.fileSizeSaved) ::sigaction(SIGXFSZ, &saved.fileSize, nullptr);
  saved.breakSaved = saved.fileSizeSaved = false;
}

int PosixPlatform::runTrappingDivide(const std::function<int()>& body,
                                     const std::function<int()>& onDivideTrap) {
  struct sigaction trap {
  }, saved{};
  trap.sa_handler = onDivideSignal;
  sigemptyset(&trap.sa_mask);
  trap.sa_flags = SA_NODEFER;
  ::sigaction(SIGFPE, &trap, &saved);
  int exitCode = 0;
  if (sigsetjmp(divideTrapContext, 1) == 0) {
    exitCode = body();
  } else {
    exitCode = onDivideTrap();
  }
  ::sigaction(SIGFPE, &saved, nullptr);
  return exitCode;
}

}  // namespace korvante
