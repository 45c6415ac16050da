// What the tests of the real type share: printing a Real, and whether this host can hand a
// signalling NaN double over at all.
#pragma once

#include <cstdio>
#include <ostream>

#include "runtime/real.h"

namespace korvante {

// Shows a Real as SSSS:SSSSSSSSSSSSSSSS in failure messages.
inline void PrintTo(const Real& value, std::ostream* out) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%016llX", value.signExponent,
                static_cast<unsigned long long>(value.significand));
  *out << text;
}

// On 32-bit x86 without SSE2 a double travels through the x87, which makes a signalling NaN
// quiet before the real type sees it; there such a double cannot be handed over.
inline constexpr bool doublesCarrySignallingNaNs =
#if defined(__i386__) && !defined(__SSE2_MATH__)
    false;
#else
    true;
#endif

}  // namespace korvante
