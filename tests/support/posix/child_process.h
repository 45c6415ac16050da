// Runs a piece of test code in a child process, with its standard output captured through a
// pipe or with a pseudo-terminal as its console.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace korvante::testing {

struct ChildResult {
  std::string output;         // every byte the child wrote to standard output
  int exitCode = -1;          // the exit code, or -1 when the child did not exit normally
  bool waitedForKey = false;  // the child was still running when the key was sent
};

// Runs `body` in a child with standard input from /dev/null and standard output into a pipe;
// the child exits with the value `body` returns.
ChildResult runChild(const std::function<int()>& body);

// Why no pseudo-terminal can be opened here, or "" when one can: a chroot often has no
// /dev/pts. A test that needs runChildOnTerminal skips with this reason.
std::string whyNoTerminal();

// Runs `body` in a child whose standard input and output are a new pseudo-terminal, without
// output processing, so the bytes read are the bytes written. `typeAhead` is typed before the
// child starts; once `awaitText` has appeared the test checks that the child still runs, then
// types `key` and reads until the child has gone.
ChildResult runChildOnTerminal(const std::function<int()>& body, std::string_view typeAhead,
                               std::string_view awaitText, std::string_view key);

}  // namespace korvante::testing
