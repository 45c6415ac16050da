// The companion tool's text output on a POSIX host: names and texts are bytes, shown as they
// are on a UTF-8 terminal; a reader that has gone ends the tool as it ends GNU's tools.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_errors.h"
#include "platform/tool_platform.h"

namespace korvante {
namespace {

// Whether SIGPIPE stands at its default action. The program's platform ignores it while it
// stands; a GNU tool started so ends by it when its reader has gone, and one started with it
// ignored or blocked reports a failing write.
bool sigpipeAtDefault() {
  struct sigaction action {};
  sigset_t blocked;
  return ::sigaction(SIGPIPE, nullptr, &action) == 0 && action.sa_handler == SIG_DFL &&
         ::sigprocmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGPIPE) == 0;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// The program's platform puts /dev/null on a closed standard descriptor; output meant for a
// closed standard output is then lost, which the tool reports instead of success.
HostToolPlatform::HostToolPlatform()
    : standardOutputClosed_(retryInterrupted([] { return ::fcntl(STDOUT_FILENO, F_GETFD); }) < 0),
      endsBySigpipe_(sigpipeAtDefault()) {}

OutputResult HostToolPlatform::writeOutput(std::string_view text) {
  if (standardOutputClosed_) return OutputResult::Failed;
  const WriteResult written = writeAll(STDOUT_FILENO, bytesOf(text));
  if (written.written == text.size()) return OutputResult::Written;
  // The failing write's errno tells the reader's going from other failures.
  if (written.error != PlatformError::None && errno == EPIPE && endsBySigpipe_) {
    return OutputResult::ReaderGone;
  }
  return OutputResult::Failed;
}

void HostToolPlatform::writeError(std::string_view text) {
  static_cast<void>(writeAll(STDERR_FILENO, bytesOf(text)));
}

std::string HostToolPlatform::utf8Name(std::string_view name) {
  return std::string(name);
}

ToolArguments HostToolPlatform::arguments(int count, EntryCharacter** words) {
  ToolArguments arguments;
  for (int index = 1; index < count; ++index) arguments.words.emplace_back(words[index]);
  return arguments;
}

int HostToolPlatform::end(int status, int readerGoneStatus) {
  if (status != readerGoneStatus) return status;
  // The end by SIGPIPE, with its default action again now that the program's platform is gone.
  ::signal(SIGPIPE, SIG_DFL);
  ::raise(SIGPIPE);
  return status;
}

}  // namespace korvante
