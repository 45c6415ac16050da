/*
 * Checks the software arithmetic on the 80-bit extended reals bit for bit: rounding and packing,
 * conversion to and from double and integers, the four basic operations, and comparison. Each
 * table-driven test runs its rows through one call that returns a value and reports exceptions
 * through a flags reference, then compares both with the row. Real values are written as a 16-bit
 * sign and exponent word followed by a 64-bit significand, so signed zeros, denormals and NaN
 * payloads can be stated exactly. The rows sit mostly on boundaries: ties, carries, and the edges
 * of the normal and denormal ranges.
 */
#include "runtime/real.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <ostream>

#include "support/real_test_support.h"

namespace korvante {
namespace {

// The explicit integer bit of the significand. Paired with exponent 0x3FFF it is exactly 1.0, and
// each step in the exponent doubles the value. The same constant used as round bits means exactly
// half a unit in the last place.
constexpr std::uint64_t top = 0x8000'0000'0000'0000;
// Underflow is expected together with inexact: a tiny result that is exact, such as the "exact
// denormal" row, raises neither flag.
constexpr RealFlags tinyInexact = realUnderflow | realInexact;
constexpr RealFlags overflowed = realOverflow | realInexact;

// The input is a 128-bit significand in two halves. roundBits lies directly below significand, so
// top there is a tie, top - 1 is just under half and top | 1 just over. The exponent is a signed
// 32-bit number because it may lie outside the 15-bit field on either side before packing.
struct RoundPackCase {
  const char* what;
  bool negative;
  std::int32_t exponent;
  std::uint64_t significand;
  std::uint64_t roundBits;
  Real expected;
  RealFlags flags;
};

// At exponent 0 or below, the significand is shifted right by 1 - exponent and packed with
// exponent field 0. For exponent -62 that is 63 places, so top becomes 1, the smallest denormal;
// at -63 exactly half of that is left, and the tie goes to the even zero. An unnormalised input is
// shifted left instead: 5 moves up 61 places and the exponent drops from 0x3FFF + 63 to 0x4001.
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
    // Starts from zero for every row, so the later comparison sees just what this one call raised.
    RealFlags flags = 0;
    EXPECT_EQ(roundPackReal(c.negative, c.exponent, c.significand, c.roundBits, flags), c.expected)
        << c.what;
    EXPECT_EQ(flags, c.flags) << c.what;
  }
}

// The expected double is held as its bit pattern, because comparing doubles would treat -0 and +0
// as equal and a NaN as different from itself.
struct ToDoubleCase {
  const char* what;
  Real value;
  std::uint64_t expected;
  RealFlags flags;
};

// Going from 64 to 53 significand bits drops the low 11, so 0x800 is the last bit kept and 0x400
// is half of it. For example top | 0xC00 is a tie on an odd value and rounds up to fraction 2.
// Exponents differ in bias by 0x3C00, which makes 0x3C01 the smallest normal double and 0x43FE the
// largest finite exponent. A NaN payload moves down the same 11 places, so 0x800 arrives as 1.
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

// The input is kept as bits so that a row can name a particular NaN or subnormal without relying
// on a floating-point literal.
struct FromDoubleCase {
  const char* what;
  std::uint64_t value;
  Real expected;
  RealFlags flags;
};

// Every double fits the wider format, so no row expects inexact. Subnormal doubles become
// normalised reals: the largest one has 52 set bits, which shift left 12 places to
// 0xFFFF'FFFF'FFFF'F000 with exponent 0x3C00, and the denormal flag records what the source was.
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
    // A signalling NaN has an all-ones exponent and a clear top fraction bit. Infinity matches
    // that pattern too, so the second test also demands a nonzero fraction.
    const bool signalling = (c.value & 0x7FF8'0000'0000'0000) == 0x7FF0'0000'0000'0000 &&
                            (c.value & 0x000F'FFFF'FFFF'FFFF) != 0;
    // The value has to travel as a double to reach the function, and loading one into an x87
    // register can already make a signalling NaN quiet, so the row is skipped where the support
    // constant says such values do not survive.
    if (signalling && !doublesCarrySignallingNaNs) continue;
    RealFlags flags = 0;
    EXPECT_EQ(realFromDouble(std::bit_cast<double>(c.value), flags), c.expected) << c.what;
    EXPECT_EQ(flags, c.flags) << c.what;
  }
}

// The leading set bit of the magnitude moves to bit 63 and its position is added to 0x3FFF. 370 is
// 0x172 with its leading bit at position 8, giving exponent 0x4007 and significand 0xB9 in the top
// byte. Zero has no leading bit and needs the all-zero encoding.
TEST(RealFromInteger, IsExact) {
  EXPECT_EQ(realFromInt32(0), (Real{0x0000, 0}));
  EXPECT_EQ(realFromInt32(1), (Real{0x3FFF, top}));
  EXPECT_EQ(realFromInt32(-1), (Real{0xBFFF, top}));
  EXPECT_EQ(realFromInt32(5), (Real{0x4001, 0xA000'0000'0000'0000}));
  EXPECT_EQ(realFromInt32(INT32_MAX), (Real{0x401D, 0xFFFF'FFFE'0000'0000}));
  // The magnitude 2^31 does not fit in a signed 32-bit integer, so the conversion cannot get it by
  // negating the argument in that type.
  EXPECT_EQ(realFromInt32(INT32_MIN), (Real{0xC01E, top}));
  EXPECT_EQ(realFromInt16(-32768), (Real{0xC00E, top}));
  EXPECT_EQ(realFromInt16(370), (Real{0x4007, 0xB900'0000'0000'0000}));
}

enum class Step { Add, Subtract, Multiply, Divide };

// Operand order matters for Subtract and Divide: a is the minuend or the dividend.
struct StepCase {
  const char* what;
  Step step;
  Real a;
  Real b;
  Real expected;  // meaningless where invalid is flagged
  RealFlags flags;
};

// Maps a row's step to the matching function and passes the caller's flags straight through, so a
// single table can cover the four operations.
Real perform(Step step, Real a, Real b, RealFlags& flags) {
  switch (step) {
    case Step::Add:
      return realAdd(a, b, flags);
    case Step::Subtract:
      return realSubtract(a, b, flags);
    case Step::Multiply:
      return realMultiply(a, b, flags);
    case Step::Divide:
      return realDivide(a, b, flags);
  }
  // Reached only with a value outside the enumerators; it gives the function a result on that path
  // too.
  return Real{};
}

constexpr Real one{0x3FFF, top};
constexpr Real two{0x4000, top};
constexpr Real half{0x3FFE, top};
constexpr Real zero{0x0000, 0};
constexpr Real negativeZero{0x8000, 0};
constexpr Real infinity{0x7FFF, top};
constexpr Real negativeInfinity{0xFFFF, top};
constexpr Real largest{0x7FFE, ~0ull};
constexpr Real smallestNormal{0x0001, top};
// Exponent field 0 has the same scale as field 1, so this is 2^-16445, which is 2^-63 times the
// smallest normal.
constexpr Real smallestDenormal{0x0000, 1};
// Bit 62 separates the two NaN kinds: set here for quiet, clear in signallingNaN, whose low bits
// keep it distinct from infinity.
constexpr Real quietNaN{0x7FFF, 0xC000'0000'0000'0001};
constexpr Real signallingNaN{0x7FFF, top | 5};
constexpr RealFlags denormalInexact = realDenormal | realInexact;

// Significands of 1 are spaced 2^-63 apart, so adding 2^-64 is a tie, while just below 1 the
// spacing halves and subtracting 2^-66 is a quarter step that rounds back. In the "tiny before
// rounding" row the exact product is 2^-16382 times (1 - 2^-126); it rounds to the smallest
// normal, so no underflow is expected. A denormal operand adds its own flag, except when the
// division by zero takes precedence.
TEST(RealSteps, RoundOnceAndFlagAsTheX87Does) {
  const StepCase cases[] = {
      {"1 + 2^-64, tie kept even", Step::Add, one, {0x3FBF, top}, one, realInexact},
      {"(1 + 2^-63) + 2^-64, tie rounds up",
       Step::Add,
       {0x3FFF, top | 1},
       {0x3FBF, top},
       {0x3FFF, top | 2},
       realInexact},
      {"1 - 2^-66 rounds back to 1", Step::Subtract, one, {0x3FBD, top}, one, realInexact},
      {"x - x is +0", Step::Subtract, {0xC123, top | 77}, {0xC123, top | 77}, zero, 0},
      {"-0 + -0 is -0", Step::Add, negativeZero, negativeZero, negativeZero, 0},
      {"-0 - +0 is -0", Step::Subtract, negativeZero, zero, negativeZero, 0},
      {"denormals carry into the normal range",
       Step::Add,
       {0x0000, top >> 1},
       {0x0000, top >> 1},
       smallestNormal,
       realDenormal},
      {"the largest twice overflows", Step::Add, largest, largest, infinity,
       realOverflow | realInexact},
      {"inf - inf is invalid", Step::Subtract, infinity, infinity, realIndefinite, realInvalid},
      {"of two NaNs the larger significand",
       Step::Add,
       quietNaN,
       {0xFFFF, top | (top >> 1) | 9},
       {0xFFFF, top | (top >> 1) | 9},
       0},
      {"a signalling NaN is made quiet",
       Step::Multiply,
       signallingNaN,
       one,
       {0x7FFF, 0xC000'0000'0000'0005},
       realInvalid},
      {"an unnormal is invalid", Step::Add, {0x3FFF, top >> 1}, one, realIndefinite, realInvalid},
      {"0 x inf is invalid", Step::Multiply, zero, negativeInfinity, realIndefinite, realInvalid},
      {"half the smallest normal is exact",
       Step::Multiply,
       smallestNormal,
       half,
       {0x0000, top >> 1},
       0},
      {"tiny before rounding, normal after",
       Step::Multiply,
       {0x3FFF, top | 1},
       {0x0000, ~0ull >> 1},
       smallestNormal,
       denormalInexact},
      {"half the smallest denormal ties to zero", Step::Multiply, smallestDenormal, half, zero,
       realDenormal | realUnderflow | realInexact},
      {"1.5 x the smallest denormal ties to 2",
       Step::Multiply,
       {0x0000, 3},
       half,
       {0x0000, 2},
       realDenormal | realUnderflow | realInexact},
      {"1 / 3",
       Step::Divide,
       one,
       {0x4000, 0xC000'0000'0000'0000},
       {0x3FFD, 0xAAAA'AAAA'AAAA'AAAB},
       realInexact},
      {"2 / 3",
       Step::Divide,
       two,
       {0xC000, 0xC000'0000'0000'0000},
       {0xBFFE, 0xAAAA'AAAA'AAAA'AAAB},
       realInexact},
      {"1 / 0 is a zero divide", Step::Divide, one, negativeZero, negativeInfinity, realZeroDivide},
      {"a denormal / 0 reports only the zero divide", Step::Divide, smallestDenormal, zero,
       infinity, realZeroDivide},
      {"0 / 0 is invalid", Step::Divide, zero, zero, realIndefinite, realInvalid},
      {"inf / inf is invalid", Step::Divide, infinity, negativeInfinity, realIndefinite,
       realInvalid},
      {"1 / inf is 0", Step::Divide, one, negativeInfinity, negativeZero, 0},
      {"the smallest normal / 2^64 ties to zero",
       Step::Divide,
       smallestNormal,
       {0x403F, top},
       zero,
       realUnderflow | realInexact},
      {"the largest / 0.5 overflows", Step::Divide, largest, half, infinity,
       realOverflow | realInexact},
  };
  for (const StepCase& c : cases) {
    RealFlags flags = 0;
    const Real result = perform(c.step, c.a, c.b, flags);
    EXPECT_EQ(flags, c.flags) << c.what;
    // Rows that expect invalid are judged by their flags alone; the Real listed in them does not
    // affect the outcome.
    if ((c.flags & realInvalid) == 0) {
      EXPECT_EQ(result, c.expected) << c.what;
    }
  }
}

struct CompareCase {
  Real a;
  Real b;
  RealOrder expected;
  RealFlags flags;
};

// The zeros compare equal despite different sign bits, and between negatives the larger
// significand is the lesser value. Even a quiet NaN raises invalid here, unlike in the addition
// row above, where it passes through without a flag.
TEST(RealCompare, OrdersSignedZerosInfinitiesAndNaNs) {
  const CompareCase cases[] = {
      {negativeZero, zero, RealOrder::Equal, 0},
      {one, two, RealOrder::Less, 0},
      {{0xBFFF, top}, {0xBFFF, top | 1}, RealOrder::Greater, 0},
      {negativeInfinity, {0xFFFE, ~0ull}, RealOrder::Less, 0},
      {infinity, infinity, RealOrder::Equal, 0},
      {smallestDenormal, negativeZero, RealOrder::Greater, realDenormal},
      {quietNaN, one, RealOrder::Unordered, realInvalid},
      {one, signallingNaN, RealOrder::Unordered, realInvalid},
  };
  for (const CompareCase& c : cases) {
    RealFlags flags = 0;
    EXPECT_EQ(realCompare(c.a, c.b, flags), c.expected);
    EXPECT_EQ(flags, c.flags);
  }
}

struct ToInt16Case {
  Real value;
  std::int16_t expected;  // meaningless where invalid is flagged
  RealFlags flags;
};

// At exponent 0x400E bit 63 weighs 32768, so top >> 15 adds 1 and top >> 16 adds one half. The
// range applies to the rounded value: -32768.5 ties to -32768 and fits, while 32767.5 ties to
// 32768 and is invalid. The rows next to a tie differ from it by one low bit, so rounding to
// double first would lose the difference: just above 0.5 would become 0.5 and then go to 0 instead
// of 1.
TEST(RealToInt16, RoundsTheFullSignificandTiesToEven) {
  const ToInt16Case cases[] = {
      {{0xC00E, top}, -32768, 0},                             // -32768
      {{0xC00E, top | (top >> 16)}, -32768, realInexact},     // -32768.5
      {{0xC00E, top | (top >> 15)}, 0, realInvalid},          // -32769
      {{0x400D, 0xFFFF'0000'0000'0000}, 0, realInvalid},      // 32767.5
      {{0x400D, 0xFFFE'FFFF'FFFF'FFFF}, 32767, realInexact},  // just below 32767.5
      {{0x3FFE, top | 1}, 1, realInexact},                    // just above 0.5
      {{0x3FFD, ~0ull}, 0, realInexact},                      // just below 0.5
      {{0x8000, top >> 1}, 0, realInexact},                   // a denormal
      {negativeZero, 0, 0},
      {infinity, 0, realInvalid},
      {quietNaN, 0, realInvalid},
  };
  for (const ToInt16Case& c : cases) {
    RealFlags flags = 0;
    const std::int16_t result = realToInt16(c.value, flags);
    EXPECT_EQ(flags, c.flags);
    // An invalid conversion is checked through its flags only, so the integer returned in that
    // case is not pinned down here.
    if ((c.flags & realInvalid) == 0) {
      EXPECT_EQ(result, c.expected);
    }
  }
}

}  // namespace
}  // namespace korvante
