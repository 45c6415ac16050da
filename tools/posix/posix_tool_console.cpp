// The tools' entry and text output on POSIX hosts: names and texts are bytes, shown as they
// are on a UTF-8 terminal.
#include <fcntl.h>
#include <poll.h>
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

// Writes all of `text` to `fd`; a descriptor left non-blocking is waited for.
bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return false;
      continue;
    }
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

bool writeToolOutput(std::string_view text) {
  return !standardOutputClosed && writeAll(STDOUT_FILENO, text);
}

void writeToolError(std::string_view text) {
  writeAll(STDERR_FILENO, text);
}

std::string displayName(std::string_view name) {
  return std::string(name);
}

}  // namespace korvante::tools

int main(int argc, char** argv) {
  korvante::tools::standardOutputClosed = ::fcntl(STDOUT_FILENO, F_GETFD) < 0;
  korvante::HostPlatform platform;
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return korvante::tools::korvanteUsers(platform, arguments);
}
