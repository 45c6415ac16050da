// What the run takes as given about the system under it, set once when start-up begins.
#pragma once

#include <cstdint>

namespace korvante {

struct OsVersion {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
};

// Every real host gives the run what DOS 5 gave it, extended error detail included, so that
// the program sees one system wherever it runs; only the tests of older systems set others.
struct RunSettings {
  // The version of the system the run-time sees (2.10 is the oldest it accepts).
  OsVersion osVersion{5, 0};
  // Whether file errors come with the detail that tells a sharing violation, a lock
  // violation and a full directory from a plain access denial.
  bool hasExtendedErrors = true;
};

}  // namespace korvante
