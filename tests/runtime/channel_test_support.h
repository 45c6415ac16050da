// What the channel tests share: the call sites they stand for, and a recognisable byte pattern.
#pragma once

#include <cstddef>
#include <string>

#include "runtime/error_location.h"

namespace korvante::testing {

inline constexpr CallSite openSite{0x0078};
inline constexpr CallSite lengthSite{0x0084};
inline constexpr CallSite readSite{0x00B6};
inline constexpr CallSite closeSite{0x00D2};
inline constexpr CallSite writeSite{0x0210};

// Bytes 0 to 250 over and over: a pattern in which a byte out of place shows.
inline std::string pattern(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

}  // namespace korvante::testing
