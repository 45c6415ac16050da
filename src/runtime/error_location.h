// Where in the program's own logic a failing service was called.
#pragma once

#include <cstdint>
#include <string>

namespace korvante {

// The place of one call of a run-time service (or of one arithmetic step) in the program's
// logic. Each place has its own fixed offset, the same in every run and on every host.
struct CallSite {
  std::uint16_t offset = 0;
};

struct ErrorLocation {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  friend bool operator==(const ErrorLocation&, const ErrorLocation&) = default;
};

// The segment the program's code is taken to be loaded at; there are no segments on POSIX.
inline constexpr std::uint16_t programSegment = 0x1000;

// "SSSS:OOOO" in upper-case hexadecimal.
std::string formatLocation(ErrorLocation location);

}  // namespace korvante
