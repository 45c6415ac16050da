// Starts a built program as a child process and collects what it wrote. In a cross build the
// program runs through the same emulator as the tests (KORVANTE_EMULATOR), so end-to-end tests
// start the target's binary on any host.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvante::testing {

struct RunOptions {
  std::string binary = KORVANTE_BINARY;  // the program to start
  std::vector<std::string> arguments;    // given to the program after its name
  // Put in front of the emulator and the program, such as {"setpriv", "--reuid=65534", ...}.
  std::vector<std::string> wrapper;
  // False starts `binary` directly, for host programs in a cross build.
  bool throughEmulator = true;
  std::string directory = ".";  // the child's working directory
  // The bytes the child reads on standard input; without them standard input is /dev/null.
  std::optional<std::string> standardInput;
  // Changes to the inherited environment: a value sets the variable, nullopt removes it.
  std::map<std::string, std::optional<std::string>> environment;
#if !defined(_WIN32)
  // Runs in the child once its directory and standard descriptors are set, just before the
  // program starts: a change of descriptors, limits or the umask. Only async-signal-safe calls
  // belong here, since the test process may have threads.
  std::function<void()> inChild;
  // Runs in the test while the child runs, before its output is collected. The child is not
  // reaped before this returns, so `processId` names it all along (signals may go to it).
  std::function<void(int processId)> whileRunning;
#endif
};

struct RunResult {
  std::string standardOutput;  // raw bytes
  std::string standardError;   // raw bytes
  int exitCode = -1;           // -1 when a signal ended the child
  int signal = 0;              // the signal that ended the child, 0 after a normal exit
};

// The emulator's command words, empty in a native build.
std::vector<std::string> emulatorCommand();

// The words that start `binary`: the emulator's, then the binary. For tests that start the
// program themselves, such as on a pseudo-terminal.
std::vector<std::string> binaryCommand(const std::string& binary = KORVANTE_BINARY);

// Runs the child to its end; throws std::system_error when it cannot be started at all.
RunResult runBinary(const RunOptions& options);

#if !defined(_WIN32)
// For a forked child: goes to `directory` and replaces the process with the program, through
// the emulator in a cross build; exits with 90 when the directory is not there, 91 when the
// program cannot be started.
[[noreturn]] void execProgramIn(const std::string& directory);
#endif

}  // namespace korvante::testing
