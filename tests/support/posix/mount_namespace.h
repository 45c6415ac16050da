// A mount namespace of a test's own, where it may mount a tmpfs, bind one file over another or
// hide /proc without touching the machine's mounts. Root takes one directly. An ordinary user
// takes it inside a user namespace of its own, as far as the kernel lets ordinary users make
// one, and keeps its own user and group IDs there: it holds the capabilities to mount in that
// namespace, and a program it starts holds none, so the program runs as that ordinary user.
#pragma once

#include <string>

namespace korvante::testing {

// Moves the calling process into a mount namespace of its own whose mounts do not reach the
// machine's; false, with errno set, when refused. Async-signal-safe, for a forked child before
// it starts the program.
bool enterOwnMountNamespace() noexcept;

// Mounts an empty read-only tmpfs over /proc in the caller's own mount namespace, so that the
// program finds no /proc; false when refused. Async-signal-safe.
bool hideProc() noexcept;

// Gives up the effective capabilities that an ordinary user's namespace gave, once the mounts
// are made, so that the caller's own file checks are that user's again (root keeps its own).
// Async-signal-safe.
bool dropCapabilities() noexcept;

// Why a child cannot take a mount namespace of its own here, or "" when it can, found by a child
// that tries (a mount namespace, then /proc hidden in it).
std::string tryOwnMountNamespace();

// The same, found once: for the test process, whose user does not change.
const std::string& whyNoOwnMountNamespace();

// Why mounting `what` was refused with `error`, with what keeps an ordinary user from it.
std::string whyMountRefused(const std::string& what, int error);

// While it lives, the test process itself may mount, in a mount namespace of its own that it
// takes on first use and keeps until it ends. In a user namespace the capabilities count only
// while one of these lives, so that the test's own file checks are the ordinary user's.
class MountPrivileges {
 public:
  MountPrivileges();
  ~MountPrivileges();
  MountPrivileges(const MountPrivileges&) = delete;
  MountPrivileges& operator=(const MountPrivileges&) = delete;

  bool held() const { return whyNot_.empty(); }
  // Why the process may not mount here; empty when it may.
  const std::string& whyNot() const { return whyNot_; }

 private:
  std::string whyNot_;
};

}  // namespace korvante::testing
