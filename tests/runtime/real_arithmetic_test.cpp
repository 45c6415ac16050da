/*
 * Checks extended-precision arithmetic where rounding or an exception decides the result: 16-bit
 * rounding, quotients, products and stores to double. Values enter through integer or double
 * conversions, or as raw exponent and significand pairs, pass through one or two operations, and
 * are compared bit for bit. Each operation takes the run time and a call site, and a trapped
 * exception must surface as an error at that very site. The expected numbers depend on rounding
 * after each single step, so merging or reordering steps would change them.
 */
#include "runtime/real_arithmetic.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "runtime/run_time.h"
#include "support/fake_platform.h"
#include "support/raised_error.h"
#include "support/real_test_support.h"

namespace korvante {
namespace {

using testing::expectError;
using testing::raisedBy;

// Distinct sites let a test tell which step of a calculation raised the error.
constexpr CallSite firstStep{0x0112};
constexpr CallSite secondStep{0x0118};
constexpr CallSite thirdStep{0x011E};

class RealArithmetic : public ::testing::Test {
 protected:
  testing::FakePlatform platform;
  RunTime rt{platform};

  // Each double fits in the extended format exactly, so loading adds no rounding of its own.
  Real real(double value) { return loadDouble(rt, firstStep, value); }

  // count ÷ total × 50 in extended precision, as a bar length is formed.
  Real scaledQuotient(std::int16_t count, std::int16_t total) {
    // The quotient is rounded to 64 bits before the multiplication. Multiplying first would give
    // other results: 59 × 50 ÷ 100 is exactly 29.5, while this order lands just below it.
    const Real quotient = divide(rt, firstStep, int16ToReal(count), int16ToReal(total));
    return multiply(rt, secondStep, quotient, int16ToReal(50));
  }
};

struct RoundCase {
  double value;
  std::optional<std::int16_t> expected;  // nothing: "Overflow"
};

TEST_F(RealArithmetic, RoundToInt16GoesToTheEvenNeighbourAndFailsOutsideTheRange) {
  // Ties decide the limits. 32767.5 goes to the even 32768, which does not fit, while -32768.5
  // goes to the even -32768, which does; -32769.5 goes to -32770 and overflows. Infinity and NaN
  // have no integer value and raise the same error.
  const RoundCase cases[] = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {-0.5, 0},
      {12.5, 12},
      {37.5, 38},
      {32767.49, 32767},
      {32767.5, std::nullopt},
      {-32768.5, -32768},
      {-32769.5, std::nullopt},
      {40000, std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
  };
  for (const RoundCase& c : cases) {
    SCOPED_TRACE(c.value);
    const Real value = real(c.value);
    if (c.expected) {
      EXPECT_EQ(roundToInt16(rt, thirdStep, value), *c.expected);
    } else {
      expectError(raisedBy([&] { roundToInt16(rt, thirdStep, value); }), ErrorNumber::Overflow,
                  thirdStep);
    }
  }
}

// 0 ÷ 0 is an invalid operation and not a division by zero in floating-point terms, and invalid
// operations are reported as Overflow.
TEST_F(RealArithmetic, ZeroDividedByZeroIsAnOverflowAndOneByZeroADivisionByZero) {
  expectError(raisedBy([&] { divide(rt, firstStep, int16ToReal(0), int16ToReal(0)); }),
              ErrorNumber::Overflow, firstStep);
  expectError(raisedBy([&] { divide(rt, secondStep, int16ToReal(1), int16ToReal(0)); }),
              ErrorNumber::DivisionByZero, secondStep);
}

struct BarCase {
  std::int16_t count;
  std::int16_t total;
  Real product;  // the extended-precision quotient times 50
  std::int16_t length;
};

// A product of exactly 29.5 would round to the even 30, but 59 of 100 gives 29 because the
// quotient was already rounded down. 9 of 20 gives exactly 22.5 and goes to the even 22. The pairs
// hold exponent and significand: {0x4002, 0xC800...} is 1.5625 × 2^3 = 12.5.
TEST_F(RealArithmetic, BarLengthsRoundTheExtendedProductNotTheExactFraction) {
  const BarCase cases[] = {
      // 59 ÷ 100 rounded to 64 bits, times 50, lies just below 29.5.
      {59, 100, {0x4003, 0xEBFF'FFFF'FFFF'FFFF}, 29}, {1, 4, {0x4002, 0xC800'0000'0000'0000}, 12},
      {3, 4, {0x4004, 0x9600'0000'0000'0000}, 38},    {3, 20, {0x4001, 0xF000'0000'0000'0001}, 8},
      {9, 20, {0x4003, 0xB400'0000'0000'0000}, 22},   {1, 100, {0x3FFE, 0x8000'0000'0000'0000}, 0},
      {3, 100, {0x3FFF, 0xC000'0000'0000'0000}, 2},   {3, 12, {0x4002, 0xC800'0000'0000'0000}, 12},
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " of " + std::to_string(c.total));
    const Real product = scaledQuotient(c.count, c.total);
    EXPECT_EQ(product, c.product);
    EXPECT_EQ(roundToInt16(rt, thirdStep, product), c.length);
  }
}

struct RecordCountCase {
  std::int32_t fileLength;
  Real quotient;
  std::optional<std::int16_t> count;  // nothing: "Overflow"
};

// 925 ÷ 370 is 2.5 and goes down to 2, while 1295 ÷ 370 is 3.5 and goes up to 4. At 12,123,975
// bytes the quotient is exactly 32767.5, which rounds to 32768 and overflows; one byte less stays
// below the tie and gives 32767.
TEST_F(RealArithmetic, FileLengthOver370RoundsTiesToEvenAndOverflowsPast32767) {
  const RecordCountCase cases[] = {
      {185, {0x3FFE, 0x8000'0000'0000'0000}, 0},
      {555, {0x3FFF, 0xC000'0000'0000'0000}, 2},
      {925, {0x4000, 0xA000'0000'0000'0000}, 2},
      {1295, {0x4000, 0xE000'0000'0000'0000}, 4},
      {12'123'974, {0x400D, 0xFFFE'FE9D'C058'8FEA}, 32767},
      {12'123'975, {0x400D, 0xFFFF'0000'0000'0000}, std::nullopt},
  };
  for (const RecordCountCase& c : cases) {
    SCOPED_TRACE(c.fileLength);
    const Real quotient = divide(rt, firstStep, int32ToReal(c.fileLength), int16ToReal(370));
    EXPECT_EQ(quotient, c.quotient);
    if (c.count) {
      EXPECT_EQ(roundToInt16(rt, secondStep, quotient), *c.count);
    } else {
      expectError(raisedBy([&] { roundToInt16(rt, secondStep, quotient); }), ErrorNumber::Overflow,
                  secondStep);
    }
  }
}

struct AverageCase {
  std::int32_t ageSum;
  std::int16_t countedUsers;
  std::uint64_t stored;  // the double's bit pattern
};

// An average is rounded twice, first to 64 bits by the division and then to the double's 53 bits
// by the store. Dividing directly in double precision rounds once and can differ in the last bit,
// as the last row shows.
TEST_F(RealArithmetic, AveragesAreRoundedTo64BitsThenStoredAsDoubles) {
  const AverageCase cases[] = {
      {1357, 20, 0x4050'F666'6666'6666},  // 67.849999999999994315658...
      {981, 20, 0x4048'8666'6666'6666},   // 49.049999999999997157829...
      {37, 3, 0x4028'AAAA'AAAA'AAAB},     // 12.333333333333333925452...
      {169, 20, 0x4020'E666'6666'6666},   // 8.449999999999999289457...
      {1999, 20, 0x4058'FCCC'CCCC'CCCD},  // 99.950000000000002842170...
      {49, 4, 0x4028'8000'0000'0000},     // 12.25
      {75, 8, 0x4022'C000'0000'0000},     // 9.375
      {45, 2, 0x4036'8000'0000'0000},     // 22.5
      {350, 12, 0x403D'2AAA'AAAA'AAAB},   // 29.166666666666667850904...
      {32767, 1, 0x40DF'FFC0'0000'0000},  // 32767
      // The 64-bit quotient lands on a tie of the double and goes to the even side; rounded
      // once, the exact quotient would give the neighbour 0x401CB53C097C7155.
      {14720, 2051, 0x401C'B53C'097C'7156},
  };
  for (const AverageCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.ageSum) + " / " + std::to_string(c.countedUsers));
    const Real average = divide(rt, firstStep, int32ToReal(c.ageSum), int16ToReal(c.countedUsers));
    // Comparing bit patterns demands the exact double, where a tolerance would hide the difference
    // of one unit that matters here.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(storeToDouble(rt, secondStep, average)), c.stored);
  }
}

TEST_F(RealArithmetic, EachStepRaisesItsOwnTrappedExceptionAtItsCallSite) {
  // The largest finite value: one exponent below that of infinity, with all significand bits set.
  const Real largest{0x7FFE, 0xFFFF'FFFF'FFFF'FFFF};
  const Real infinity = real(std::numeric_limits<double>::infinity());
  const Real two = int16ToReal(2);
  expectError(raisedBy([&] { add(rt, firstStep, largest, largest); }), ErrorNumber::Overflow,
              firstStep);
  // Infinity minus infinity, like infinity times zero below, is invalid; neither exceeds the
  // range, yet both are reported as Overflow.
  expectError(raisedBy([&] { subtract(rt, secondStep, infinity, infinity); }),
              ErrorNumber::Overflow, secondStep);
  expectError(raisedBy([&] { multiply(rt, thirdStep, largest, two); }), ErrorNumber::Overflow,
              thirdStep);
  expectError(raisedBy([&] { multiply(rt, firstStep, infinity, int16ToReal(0)); }),
              ErrorNumber::Overflow, firstStep);
  expectError(raisedBy([&] { storeToDouble(rt, secondStep, largest); }), ErrorNumber::Overflow,
              secondStep);
  // A signalling NaN has the quiet bit clear and a nonzero fraction. Where merely passing a double
  // around would quiet it, loadDouble could not see it, so the check is left out there.
  if (doublesCarrySignallingNaNs) {
    const double signalling = std::bit_cast<double>(std::uint64_t{0x7FF0'0000'0000'0001});
    expectError(raisedBy([&] { loadDouble(rt, thirdStep, signalling); }), ErrorNumber::Overflow,
                thirdStep);
  }
}

TEST_F(RealArithmetic, MaskedExceptionsGiveTheDefaultResultWithoutAnError) {
  const Real smallestNormal{0x0001, 0x8000'0000'0000'0000};
  const Real half = real(0.5);
  // Gradual underflow: half the smallest normal number is a denormal.
  EXPECT_EQ(multiply(rt, firstStep, smallestNormal, half), (Real{0x0000, 0x4000'0000'0000'0000}));
  // Taking the smallest denormal from the smallest normal number gives the largest denormal,
  // exactly.
  EXPECT_EQ(subtract(rt, secondStep, smallestNormal, Real{0x0000, 1}),
            (Real{0x0000, 0x7FFF'FFFF'FFFF'FFFF}));
  EXPECT_EQ(add(rt, thirdStep, Real{0x0000, 1}, Real{0x0000, 1}), (Real{0x0000, 2}));
  // Inexact, and too small for a double: no error, the nearest double.
  const Real third = divide(rt, firstStep, int16ToReal(1), int16ToReal(3));
  // The bits of one third after the 53rd start with 0, so the store rounds down and the pattern
  // ends in 5.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(storeToDouble(rt, secondStep, third)),
            0x3FD5'5555'5555'5555u);
  // 2^-16382 is far below the smallest double, 2^-1074, so the store gives zero.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(storeToDouble(rt, thirdStep, smallestNormal)), 0u);
  const double subnormal = std::bit_cast<double>(std::uint64_t{1});
  // The smallest subnormal double is a normal number here: its exponent is 0x3FFF - 1074 = 0x3BCD.
  EXPECT_EQ(loadDouble(rt, firstStep, subnormal), (Real{0x3BCD, 0x8000'0000'0000'0000}));
}

struct FlagCase {
  RealFlags flags;
  std::optional<ErrorNumber> error;
};

// Denormal, underflow and inexact alone give no error and do not change the one a trapped flag
// calls for. A bit outside the named flags gives IllegalFunctionCall, so an unexpected flag is not
// silently dropped.
TEST(RealArithmeticError, OnlyTheTrappedExceptionsCallForAnError) {
  EXPECT_EQ(trappedRealExceptions, realInvalid | realZeroDivide | realOverflow);
  const FlagCase cases[] = {
      {0, std::nullopt},
      {realDenormal | realUnderflow | realInexact, std::nullopt},
      {realInvalid, ErrorNumber::Overflow},
      {realInvalid | realDenormal, ErrorNumber::Overflow},
      {realZeroDivide, ErrorNumber::DivisionByZero},
      {realOverflow | realInexact, ErrorNumber::Overflow},
      {0x40, ErrorNumber::IllegalFunctionCall},
      {0x40 | realInexact, ErrorNumber::IllegalFunctionCall},
  };
  for (const FlagCase& c : cases) {
    EXPECT_EQ(realArithmeticError(c.flags), c.error) << "flags " << c.flags;
  }
}

}  // namespace
}  // namespace korvante
