// The tools' entry and text output on POSIX hosts: names and texts are bytes, shown as they
// are on a UTF-8 terminal.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/host_platform.h"
#include "tools/korvante_users.h"
#include "tools/tool_console.h"

namespace korvante::tools {

void writeToolOutput(Platform& platform, std::string_view text) {
  platform.writeStandardOutput({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void writeToolError(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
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
