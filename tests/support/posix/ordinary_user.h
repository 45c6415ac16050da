// The program as user 65534 starts it in the tests that run as root and drop to that user.
#pragma once

#include <string>

namespace korvante::testing {

// The program for a run that drops to user 65534: run as root, the built program when that
// user may reach and start it, otherwise a copy in a temporary directory that user may enter
// and that lets programs start (not mounted noexec), wherever the build tree is (a checkout
// inside a directory only its owner may enter, as mktemp -d makes one, or a tree built under
// root's umask 027 or 077); otherwise the built program. Made on first use and kept until the
// test program ends. Empty when no temporary directory serves, and then
// whyUser65534CannotStartTheProgram() says why.
const std::string& programForUser65534();

// A shared library built for the tests, as user 65534 can preload it: the built file where
// that user may reach and map it, otherwise a copy as the program's; empty when none serves.
const std::string& libraryForUser65534(const std::string& built);

// Why no program for user 65534 could be made here; empty when there is one.
std::string whyUser65534CannotStartTheProgram();

}  // namespace korvante::testing
