#include "runtime/real.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <ostream>

namespace korvante {

void PrintTo(const Real& value, std::ostream* out) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%016llX", value.signExponent,
                static_cast<unsigned long long>(value.significand));
  *out << text;
}

namespace {

constexpr std::uint64_t top = 0x8000'0000'0000'0000;
constexpr RealFlags tinyInexact = realUnderflow | realInexact;
constexpr RealFlags overflowed = realOverflow | realInexact;

struct RoundPackCase {
  const char* what;
  bool negative;
  std::int32_t exponent;
  std::uint64_t significand;
  std::uint64_t roundBits;
  Real expected;
  RealFlags flags;
};

TEST(RoundPackReal, RoundsToNearestEvenWithGradualUnderflowAndOverflow) {
  const RoundPackCase cases[] = {
      {"exact one", false, 0x3FFF, top, 0, {0x3FFF, top}, 0},
      {"tie, even kept", false, 0x3FFF, top, top, {0x3FFF, top}, realInexact},
      {"tie, odd rounds up", true, 0x3FFF, top | 1, top, {0xBFFF, top | 2}, realInexact},
      {"just above half", false, 0x3FFF, top, top | 1, {0x3FFF, top | 1}, realInexact},
      {"just below half", false, 0x3FFF, top, top - 1, {0x3FFF, top}, realInexact},
      {"carry renormalises", false, 0x3FFF, ~0ull, top, {0x4000, top}, realInexact},
      {"largest finite", false, 0x7FFE, ~0ull, 0, {0x7FFE, ~0ull}, 0},
      {"rounds to overflow", false, 0x7FFE, ~0ull, top, {0x7FFF, top}, overflowed},
      {"exponent past the range", true, 0x8000, top, 0, {0xFFFF, top}, overflowed},
      {"smallest normal", false, 1, top, 0, {0x0001, top}, 0},
      {"exact denormal", false, 0, top, 0, {0x0000, top >> 1}, 0},
      {"denormal tie, even kept", false, 0, top | 1, 0, {0x0000, top >> 1}, tinyInexact},
      {"denormal tie, odd up", false, 0, top | 3, 0, {0x0000, (top >> 1) + 2}, tinyInexact},
      // Tiny before rounding but not after: the x87 reports no underflow.
      {"rounds up to normal", false, 0, ~0ull, top, {0x0001, top}, realInexact},
      // Tiny after rounding at full precision, normal once denormalised and rounded.
      {"tiny yet normal result", false, 0, ~0ull, top - 1, {0x0001, top}, tinyInexact},
      {"smallest denormal", false, -62, top, 0, {0x0000, 1}, 0},
      {"half the smallest denormal", false, -63, top, 0, {0x0000, 0}, tinyInexact},
      {"above half the smallest", false, -63, top | 1, 0, {0x0000, 1}, tinyInexact},
      {"far below the range", true, -20000, top, 0, {0x8000, 0}, tinyInexact},
      {"unnormalised exact five", false, 0x3FFF + 63, 5, 0, {0x4001, 0xA000'0000'0000'0000}, 0},
      {"signed zero", true, 1234, 0, 0, {0x8000, 0}, 0},
  };
  for (const RoundPackCase& c : cases) {
    RealFlags flags = 0;
    EXPECT_EQ(roundPackReal(c.negative, c.exponent, c.significand, c.roundBits, flags), c.expected)
        << c.what;
    EXPECT_EQ(flags, c.flags) << c.what;
  }
}

struct ToDoubleCase {
  const char* what;
  Real value;
  std::uint64_t expected;
  RealFlags flags;
};

TEST(RealToDouble, RoundsTo53BitsWithTheDoubleRange) {
  const ToDoubleCase cases[] = {
      {"one", {0x3FFF, top}, 0x3FF0'0000'0000'0000, 0},
      {"tie, even kept", {0x3FFF, top | 0x400}, 0x3FF0'0000'0000'0000, realInexact},
      {"tie, odd rounds up", {0x3FFF, top | 0xC00}, 0x3FF0'0000'0000'0002, realInexact},
      {"above half", {0x3FFF, top | 0x401}, 0x3FF0'0000'0000'0001, realInexact},
      {"largest finite", {0xC3FE, 0xFFFF'FFFF'FFFF'F800}, 0xFFEF'FFFF'FFFF'FFFF, 0},
      {"below the overflow tie",
       {0x43FE, 0xFFFF'FFFF'FFFF'FBFF},
       0x7FEF'FFFF'FFFF'FFFF,
       realInexact},
      {"rounds to overflow", {0x43FE, 0xFFFF'FFFF'FFFF'FC00}, 0x7FF0'0000'0000'0000, overflowed},
      {"far beyond", {0xFFFE, top}, 0xFFF0'0000'0000'0000, overflowed},
      {"smallest normal", {0x3C01, top}, 0x0010'0000'0000'0000, 0},
      {"rounds up to normal", {0x3C00, 0xFFFF'FFFF'FFFF'FC00}, 0x0010'0000'0000'0000, realInexact},
      {"subnormal, exact", {0x3BCD, top}, 1, 0},
      {"subnormal tie to zero", {0x3BCC, top}, 0, tinyInexact},
      {"subnormal tie, odd up", {0x3BCD, 0xC000'0000'0000'0000}, 2, tinyInexact},
      {"extended denormal", {0x0000, top >> 1}, 0, tinyInexact},
      {"negative infinity", {0xFFFF, top}, 0xFFF0'0000'0000'0000, 0},
      {"negative zero", {0x8000, 0}, 0x8000'0000'0000'0000, 0},
      {"quiet NaN keeps its payload", {0x7FFF, 0xC000'0000'0000'0800}, 0x7FF8'0000'0000'0001, 0},
      {"signalling NaN made quiet", {0xFFFF, top | 0x800}, 0xFFF8'0000'0000'0001, realInvalid},
      {"unnormal", {0x3FFF, top >> 1}, 0xFFF8'0000'0000'0000, realInvalid},
  };
  for (const ToDoubleCase& c : cases) {
    RealFlags flags = 0;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(realToDouble(c.value, flags)), c.expected) << c.what;
    EXPECT_EQ(flags, c.flags) << c.what;
  }
}

struct FromDoubleCase {
  const char* what;
  std::uint64_t value;
  Real expected;
  RealFlags flags;
};

TEST(RealFromDouble, IsExactAndFlagsAsALoadDoes) {
  const FromDoubleCase cases[] = {
      {"one", 0x3FF0'0000'0000'0000, {0x3FFF, top}, 0},
      {"negative zero", 0x8000'0000'0000'0000, {0x8000, 0}, 0},
      {"largest finite", 0x7FEF'FFFF'FFFF'FFFF, {0x43FE, 0xFFFF'FFFF'FFFF'F800}, 0},
      {"smallest normal", 0x0010'0000'0000'0000, {0x3C01, top}, 0},
      {"largest subnormal", 0x000F'FFFF'FFFF'FFFF, {0x3C00, 0xFFFF'FFFF'FFFF'F000}, realDenormal},
      {"smallest subnormal", 0x8000'0000'0000'0001, {0xBBCD, top}, realDenormal},
      {"infinity", 0x7FF0'0000'0000'0000, {0x7FFF, top}, 0},
      {"quiet NaN", 0xFFF8'0000'0000'0001, {0xFFFF, 0xC000'0000'0000'0800}, 0},
      {"signalling NaN", 0x7FF0'0000'0000'0001, {0x7FFF, 0xC000'0000'0000'0800}, realInvalid},
  };
  for (const FromDoubleCase& c : cases) {
    RealFlags flags = 0;
    EXPECT_EQ(realFromDouble(std::bit_cast<double>(c.value), flags), c.expected) << c.what;
    EXPECT_EQ(flags, c.flags) << c.what;
  }
}

TEST(RealFromInteger, IsExact) {
  EXPECT_EQ(realFromInt32(0), (Real{0x0000, 0}));
  EXPECT_EQ(realFromInt32(1), (Real{0x3FFF, top}));
  EXPECT_EQ(realFromInt32(-1), (Real{0xBFFF, top}));
  EXPECT_EQ(realFromInt32(5), (Real{0x4001, 0xA000'0000'0000'0000}));
  EXPECT_EQ(realFromInt32(INT32_MAX), (Real{0x401D, 0xFFFF'FFFE'0000'0000}));
  EXPECT_EQ(realFromInt32(INT32_MIN), (Real{0xC01E, top}));
  EXPECT_EQ(realFromInt16(-32768), (Real{0xC00E, top}));
  EXPECT_EQ(realFromInt16(370), (Real{0x4007, 0xB900'0000'0000'0000}));
}

}  // namespace
}  // namespace korvante
