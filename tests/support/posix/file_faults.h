// Real file-system faults for tests: an unprivileged user for permission bits, no free file
// descriptor, and a count of the descriptors open, to show that none leaked.
#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>

#include "support/posix/child_process.h"

namespace korvante::testing {

// The exit codes of a child that could not drop its privileges, and of one that could not enter
// its directory.
inline constexpr int cannotDropPrivileges = 77;
inline constexpr int cannotEnterDirectory = 78;

// Makes the calling process user and group 65534 without supplementary groups when it is
// root (an unprivileged process stays itself); false when that fails. Async-signal-safe, so a
// forked child may call it before it starts a program.
bool becomeUnprivileged();

// Runs `body` in a child as user and group 65534 without supplementary groups (when root;
// an unprivileged user runs it as itself), so that permission bits count. The child enters
// `directory` before it drops its privileges, so the body reaches its files by relative names
// even where that user may not pass through the directories above (a temporary directory inside
// one that only its owner may enter).
ChildResult runUnprivileged(const std::string& directory, const std::function<int()>& body);

// Why runUnprivileged did not run its body, for the test to skip with; empty when it ran it.
std::string whyNotRunUnprivileged(const ChildResult& child);

// The number of file descriptors this process has open.
int openDescriptorCount();

// Makes the descriptor `fd` non-blocking and writes to it until it takes no more, as a pipe or
// socket whose reader has not read yet; returns the bytes it took.
std::string fillUntilFull(int fd);

// While it lives, the process can open no further file descriptor.
class NoFreeDescriptors {
 public:
  NoFreeDescriptors();
  ~NoFreeDescriptors();
  NoFreeDescriptors(const NoFreeDescriptors&) = delete;
  NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

 private:
  rlimit saved_{};
};

}  // namespace korvante::testing
