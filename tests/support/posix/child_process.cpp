#include "support/posix/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace korvante::testing {
namespace {

int exitCodeOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int waitFor(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return exitCodeOf(status);
}

// Appends what `fd` delivers within `timeoutMs`; false once the other side has gone.
bool readSome(int fd, std::string& into, int timeoutMs) {
  pollfd ready{fd, POLLIN, 0};
  if (::poll(&ready, 1, timeoutMs) <= 0) return true;
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  into.append(buffer, static_cast<std::size_t>(n));
  return true;
}

void readToEnd(int fd, std::string& into) {
  while (readSome(fd, into, 10000)) {
  }
}

}  // namespace

ChildResult runChild(const std::function<int()>& body) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    const int nullInput = ::open("/dev/null", O_RDONLY);
    ::dup2(nullInput, STDIN_FILENO);
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    ::close(pipeEnds[0]);
    ::_exit(body());
  }
  ::close(pipeEnds[1]);
  ChildResult result;
  readToEnd(pipeEnds[0], result.output);
  ::close(pipeEnds[0]);
  result.exitCode = waitFor(child);
  return result;
}

std::string whyNoTerminal() {
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    return std::string("no pseudo-terminal can be opened here (") + std::strerror(errno) +
           "; is /dev/pts mounted?)";
  }
  ::close(master);
  ::close(slave);
  return "";
}

ChildResult runChildOnTerminal(const std::function<int()>& body, std::string_view typeAhead,
                               std::string_view awaitText, std::string_view key) {
  // A cooked, echoing line discipline as at a console, but without output processing.
  termios settings{};
  settings.c_cflag = CS8 | CREAD;
  settings.c_lflag = ICANON | ECHO | ISIG;
  settings.c_cc[VINTR] = 3;
  settings.c_cc[VEOF] = 4;
  settings.c_cc[VERASE] = 127;
  settings.c_cc[VMIN] = 1;
  cfsetspeed(&settings, B38400);
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, &settings, nullptr) != 0) return {};
  ChildResult result;
  if (!typeAhead.empty()) {
    [[maybe_unused]] auto typed = ::write(master, typeAhead.data(), typeAhead.size());
    // The line discipline takes typed bytes in later, from a work queue; its echo shows they
    // are in the input queue, where the child's flush must find them.
    while (result.output.size() < typeAhead.size() && readSome(master, result.output, 10000)) {
    }
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(master);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    if (slave > STDERR_FILENO) ::close(slave);
    ::_exit(body());
  }
  ::close(slave);
  bool alive = true;
  bool reaped = false;
  int status = 0;
  while (alive && result.output.find(awaitText) == std::string::npos) {
    alive = readSome(master, result.output, 10000);
  }
  if (alive) {
    // Give a program that does not wait the time to end on its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    reaped = ::waitpid(child, &status, WNOHANG) == child;
    result.waitedForKey = !reaped;
    if (result.waitedForKey) {
      [[maybe_unused]] auto typed = ::write(master, key.data(), key.size());
    }
  }
  readToEnd(master, result.output);
  ::close(master);
  result.exitCode = reaped ? exitCodeOf(status) : waitFor(child);
  return result;
}

}  // namespace korvante::testing
