// The tools' entry and text output on POSIX hosts: names and texts are bytes, shown as they
// are on a UTF-8 terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/host_platform.h"
#include "tools/korvante_users.h"
#include "tools/tool_console.h"

namespace korvante::tools {

namespace {

// The host's platform puts /dev/null on a closed standard descriptor; output meant for a
// closed standard output is then lost, which the tool reports instead of success.
bool standardOutputClosed = false;
// Whether the tool was started with SIGPIPE at its default action. The platform ignores it
// while it stands; a GNU tool started so ends by it when its reader has gone, and one started
// with it ignored or blocked reports a failing write.
bool endsBySigpipe = false;

// Writes all of `text` to `fd`; a descriptor left non-blocking is waited for.
OutputResult writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return OutputResult::Failed;
      continue;
    }
    if (written < 0 && errno == EPIPE && endsBySigpipe) return OutputResult::ReaderGone;
    if (written <= 0) return OutputResult::Failed;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return OutputResult::Written;
}

bool sigpipeAtDefault() {
  struct sigaction action {};
  sigset_t blocked;
  return ::sigaction(SIGPIPE, nullptr, &action) == 0 && action.sa_handler == SIG_DFL &&
         ::sigprocmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGPIPE) == 0;
}

// The end by SIGPIPE, with its default action again now that the platform is gone.
int endBySigpipe() {
  ::signal(SIGPIPE, SIG_DFL);
  ::raise(SIGPIPE);
  return readerGoneStatus;
}

}  // namespace

OutputResult writeToolOutput(std::string_view text) {
  if (standardOutputClosed) return OutputResult::Failed;
  return writeAll(STDOUT_FILENO, text);
}

void writeToolError(std::string_view text) {
  static_cast<void>(writeAll(STDERR_FILENO, text));
}

std::string displayName(std::string_view name) {
  return quotedForDisplay(name);
}

}  // namespace korvante::tools

int main(int argc, char** argv) {
  korvante::tools::standardOutputClosed = ::fcntl(STDOUT_FILENO, F_GETFD) < 0;
  korvante::tools::endsBySigpipe = korvante::tools::sigpipeAtDefault();
  int status = 0;
  {
    korvante::HostPlatform platform;
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    status = korvante::tools::korvanteUsers(platform, arguments);
  }
  if (status == korvante::tools::readerGoneStatus) return korvante::tools::endBySigpipe();
  return status;
}
