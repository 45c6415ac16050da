// What a fuzz target does when a property fails: say which, then abort so that libFuzzer
// keeps the input that made it fail.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace korvante::fuzzing {

// Prints `what` and the two texts compared, then aborts, when `holds` is false.
inline void check(bool holds, std::string_view what, std::string_view expected = {},
                  std::string_view actual = {}) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %.*s\n", static_cast<int>(what.size()), what.data());
  if (!expected.empty() || !actual.empty()) {
    std::fprintf(stderr, "expected [%.*s]\nactual   [%.*s]\n", static_cast<int>(expected.size()),
                 expected.data(), static_cast<int>(actual.size()), actual.data());
  }
  std::abort();
}

}  // namespace korvante::fuzzing
