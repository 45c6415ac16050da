// Standard input and output, the terminal and the break key on a POSIX system: the key wait's
// raw terminal and the signal handlers that put it back.
#include "platform/posix/posix_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/host_platform.h"
#include "platform/posix/posix_errors.h"

namespace korvante {
namespace {

// --- The key wait's terminal switch -------------------------------------------------
// While the terminal is raw, a signal that ends or stops the process must not leave it raw
// for the shell. The handlers read the settings from here: signal handlers have no other way
// to reach them, and there is one terminal per process.
termios cookedTerminal{};
termios rawTerminal{};
volatile sig_atomic_t terminalSwitched = 0;

void setTerminal(const termios& settings) {
  retryInterrupted([&] { return ::tcsetattr(STDIN_FILENO, TCSANOW, &settings); });
}

void setDefaultAction(int signal) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(signal, &byDefault, nullptr);
}

// Takes the signal's default action now: the handler has it blocked, so it is raised, then
// let through.
void takeDefaultAction(int signal) {
  setDefaultAction(signal);
  ::raise(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// The signals whose default action ends the process. One that the run ignores (SIGINT,
// SIGXFSZ and SIGPIPE) or handles itself keeps its action.
constexpr std::array endingSignals{
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,  SIGSEGV, SIGUSR1,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS,  SIGXFSZ,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// While a handler runs, none of the others interrupts it, and the terminal call of a process
// that was put into the background does not stop it halfway (SIGTTOU).
struct sigaction handlerFor(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : endingSignals) sigaddset(&action.sa_mask, signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&action.sa_mask, signal);
  sigaddset(&action.sa_mask, SIGTSTP);
  sigaddset(&action.sa_mask, SIGCONT);
  sigaddset(&action.sa_mask, SIGTTOU);
  return action;
}

// A signal that ends the process: the terminal's own settings first, then the same end by
// the same signal as without this handler.
extern "C" void onEndingSignal(int signal) {
  const int savedErrno = errno;
  endByDefaultAction(signal);
  errno = savedErrno;
}

// After a stop the raw settings go back on while the process owns the terminal; in the
// background the key read stops it again (SIGTTIN) until it owns it.
void switchBackToRaw() {
  if (terminalSwitched != 0 && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp()) {
    setTerminal(rawTerminal);
  }
}

// A stop from outside (SIGTSTP): the shell gets the terminal as it was, the process stops,
// and once continued the raw settings and this handler are back. (A process group without a
// shell to continue it does not stop at all.)
extern "C" void onStopSignal(int signal) {
  const int savedErrno = errno;
  if (terminalSwitched != 0) setTerminal(cookedTerminal);
  takeDefaultAction(signal);
  const struct sigaction again = handlerFor(onStopSignal);
  ::sigaction(signal, &again, nullptr);
  switchBackToRaw();
  errno = savedErrno;
}

// SIGCONT after any stop, SIGSTOP included.
extern "C" void onContinue(int) {
  const int savedErrno = errno;
  switchBackToRaw();
  errno = savedErrno;
}

// The terminal raw for one key: the handlers are in place before the switch and the former
// actions come back after the settings.
class RawTerminal {
 public:
  RawTerminal(const termios& cooked, const termios& raw) {
    cookedTerminal = cooked;
    rawTerminal = raw;
    const struct sigaction ending = handlerFor(onEndingSignal);
    for (const int signal : endingSignals) takeOver(signal, ending, true);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) takeOver(signal, ending, true);
    takeOver(SIGTSTP, handlerFor(onStopSignal), true);
    takeOver(SIGCONT, handlerFor(onContinue), false);
    terminalSwitched = 1;
    switched_ =
        retryInterrupted([&] { return ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &rawTerminal); }) == 0;
  }

  ~RawTerminal() {
    setTerminal(cookedTerminal);
    terminalSwitched = 0;
    for (int signal = 1; signal < NSIG; ++signal) {
      if (taken_[slot(signal)]) ::sigaction(signal, &former_[slot(signal)], nullptr);
    }
  }

  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  bool switched() const { return switched_; }

 private:
  // With `onlyDefault`, a signal the process ignores or handles is left alone.
  void takeOver(int signal, const struct sigaction& action, bool onlyDefault) {
    if (signal <= 0 || signal >= NSIG || taken_[slot(signal)]) return;
    struct sigaction& former = former_[slot(signal)];
    if (::sigaction(signal, nullptr, &former) != 0) return;
    if (onlyDefault && former.sa_handler != SIG_DFL) return;
    taken_[slot(signal)] = ::sigaction(signal, &action, nullptr) == 0;
  }

  static std::size_t slot(int signal) { return static_cast<std::size_t>(signal); }

  std::array<struct sigaction, NSIG> former_{};
  std::array<bool, NSIG> taken_{};
  bool switched_ = false;
};

// The break reaction the run switched off, kept to be put back; signal actions belong to the
// process, not to a platform object.
bool breakSaved = false;
struct sigaction savedInterrupt {};

}  // namespace

// DOS always had its standard handles. A descriptor 0, 1 or 2 that the process was started
// without would be taken by the first file the run opens, and the error report would then
// be written into that file; /dev/null takes its place first. Where /dev/null cannot be
// opened, a pipe whose other end is closed does the same: reading it gives the end of
// input, writing to it is dropped.
void fillClosedStandardHandles() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (retryInterrupted([fd] { return ::fcntl(fd, F_GETFD); }) != -1 || errno != EBADF) continue;
    // Every lower descriptor is open, so the new descriptor is `fd` itself.
    int filler = retryInterrupted([] { return ::open("/dev/null", O_RDWR | O_NOCTTY); });
    if (filler < 0) {
      int ends[2];
      if (::pipe(ends) != 0) continue;
      filler = fd == STDIN_FILENO ? ends[0] : ends[1];
      int other = fd == STDIN_FILENO ? ends[1] : ends[0];
      static_cast<void>(closeDescriptor(other));
    }
    if (filler != fd) {
      retryInterrupted([&] { return ::dup2(filler, fd); });
      static_cast<void>(closeDescriptor(filler));
    }
  }
}

void endByDefaultAction(int signal) {
  if (terminalSwitched != 0) setTerminal(cookedTerminal);
  takeDefaultAction(signal);
}

void HostPlatform::writeStandardOutput(std::span<const std::uint8_t> bytes) {
  // A closed reader (SIGPIPE is ignored while the platform stands) or a full device drops
  // the rest: the report never fails. A full pipe is no reason to lose it.
  static_cast<void>(writeAll(STDOUT_FILENO, bytes));
}

bool HostPlatform::standardInputIsConsole() {
  return ::isatty(STDIN_FILENO) == 1;
}

bool HostPlatform::standardOutputIsConsole() {
  return ::isatty(STDOUT_FILENO) == 1;
}

void HostPlatform::flushAndReadKey() {
  termios cooked{};
  if (::tcgetattr(STDIN_FILENO, &cooked) != 0) return;
  termios raw = cooked;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  const RawTerminal terminal(cooked, raw);
  if (!terminal.switched()) return;
  // No key yet on a non-blocking terminal is no key: the wait goes on until one comes.
  unsigned char key = 0;
  while (retryInterrupted([&] { return static_cast<int>(::read(STDIN_FILENO, &key, 1)); }) < 0 &&
         (errno == EAGAIN || errno == EWOULDBLOCK) && waitUntilReady(STDIN_FILENO, POLLIN)) {
  }
}

void HostPlatform::breakHandlingOff() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  breakSaved = ::sigaction(SIGINT, &ignore, &savedInterrupt) == 0;
}

void HostPlatform::breakHandlingBack() {
  if (breakSaved) ::sigaction(SIGINT, &savedInterrupt, nullptr);
  breakSaved = false;
}

}  // namespace korvante
