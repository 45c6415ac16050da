// The program as user 65534 starts it in the tests that run as root and drop to that user.
#pragma once

#include <string>

namespace korvante::testing {

// The program for a run that drops to user 65534: run as root, a copy in a scratch directory
// that user can reach wherever the build tree is (a checkout inside a directory only its owner
// may enter, as mktemp -d makes one, or a tree built under root's umask 027 or 077); otherwise
// the built program. Made on first use and kept until the test program ends.
const std::string& programForUser65534();

}  // namespace korvante::testing
