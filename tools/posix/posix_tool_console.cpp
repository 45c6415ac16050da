// The tools' entry and text output on POSIX hosts: names and texts are bytes, shown as they
// are on a UTF-8 terminal.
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
  return writeAll(STDOUT_FILENO, text);
}

void writeToolError(std::string_view text) {
  writeAll(STDERR_FILENO, text);
}

std::string displayName(std::string_view name) {
  return std::string(name);
}

}  // namespace korvante::tools

int main(int argc, char** argv) {
  korvante::HostPlatform platform;
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return korvante::tools::korvanteUsers(platform, arguments);
}
