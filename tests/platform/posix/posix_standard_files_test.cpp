// Output to the file that is open as standard output or standard error: through that
// descriptor, at its position, never cut, and standard output still open after the close.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "platform/host_files.h"
#include "platform/posix/posix_platform.h"
#include "support/child_process.h"
#include "support/scratch_directory.h"

namespace korvante {
namespace {

using testing::bytesOf;

bool lockedByOthers(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  if (fd >= 0) ::close(fd);
  return locked;
}

// In a child whose descriptor `standard` is open on `path` with `flags`: an output open of
// `path`, a cut, a write of "report" and the close, then "after" written to `standard`
// itself. The exit code names the first step that went wrong.
int outputThroughStandardDescriptor(const std::string& path, int standard, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0 || ::dup2(fd, standard) < 0) return 10;
  ::close(fd);
  PosixPlatform run;
  const auto opened = run.openFile(path, AccessMode::WriteOnly);
  if (!opened.ok()) return 11;
  if (opened.value == standard) return 12;
  if (!lockedByOthers(path)) return 13;
  if (run.truncateHere(opened.value) != PlatformError::None) return 14;
  if (run.write(opened.value, bytesOf("report")).written != 6) return 15;
  if (run.closeFile(opened.value) != PlatformError::None) return 16;
  if (lockedByOthers(path)) return 17;
  if ((flags & O_ACCMODE) != O_RDONLY && ::write(standard, "after", 5) != 5) return 18;
  return 0;
}

TEST(StandardFileRoutes, OutputGoesThroughTheStandardDescriptorOnTheFile) {
  struct Case {
    const char* name;
    int standard;
    int flags;
    std::string after;
  };
  const std::string old = "an earlier line,";
  const Case cases[] = {
      {"appending standard output", STDOUT_FILENO, O_WRONLY | O_APPEND, old + "reportafter"},
      {"appending standard error", STDERR_FILENO, O_WRONLY | O_APPEND, old + "reportafter"},
      {"standard output at the start", STDOUT_FILENO, O_RDWR, "reportafterline,"},
      // Standard output open only for reading is no way out: the file is cut and written.
      {"standard output for reading", STDOUT_FILENO, O_RDONLY, "report"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDirectory dir;
    dir.writeFile("log", old);
    const std::string path = dir.pathOf("log");
    const auto child = testing::runChild(
        [&] { return outputThroughStandardDescriptor(path, c.standard, c.flags); });
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(dir.readFile("log"), c.after);
  }
}

}  // namespace
}  // namespace korvante
