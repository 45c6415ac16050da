// Compares the software real type with the x87 itself, bit for bit and flag for flag, on
// operands chosen to hit ties, the edges of the exponent range, denormals and the specials.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <utility>

#include "runtime/real.h"

namespace korvante {
namespace {

#if defined(__x86_64__)

constexpr std::uint64_t top = 0x8000'0000'0000'0000;
constexpr std::int32_t bias = realExponentBias;

// --- The hardware oracle ---------------------------------------------------------------

// The x87's 80-bit memory layout on a little-endian host.
struct X87Extended {
  std::uint64_t significand = 0;
  std::uint16_t signExponent = 0;
};

// All exceptions masked, 64-bit precision, round to nearest even.
const std::uint16_t oracleControlWord = 0x037F;

// The exception bits of the status word share the flags' order.
RealFlags exceptionsOf(std::uint16_t status) {
  return RealFlags{status} & 0x3Fu;
}

struct HardwareReal {
  Real value;
  RealFlags flags = 0;
};

X87Extended toX87(Real value) {
  return X87Extended{value.significand, value.signExponent};
}
Real fromX87(X87Extended value) {
  return Real{value.signExponent, value.significand};
}

enum class Operation { Add, Subtract, Multiply, Divide };
const char* const operationNames[] = {"add", "subtract", "multiply", "divide"};

// st(0) = a, st(1) = b; the register-to-st(0) forms compute st(0) = st(0) op st(1).
#define KORVANTE_X87_BINARY(instruction)                                         \
  asm volatile("fldcw %[cw]\n\tfnclex\n\tfldt %[y]\n\tfldt %[x]\n\t" instruction \
               " %%st(1), %%st\n\tfnstsw %[sw]\n\tfstpt %[r]\n\tfstp %%st(0)"    \
               : [r] "=m"(result), [sw] "=m"(status)                             \
               : [x] "m"(x), [y] "m"(y), [cw] "m"(oracleControlWord)             \
               : "st", "st(1)")

HardwareReal hardwareBinary(Operation operation, Real a, Real b) {
  const X87Extended x = toX87(a);
  const X87Extended y = toX87(b);
  X87Extended result;
  std::uint16_t status = 0;
  switch (operation) {
    case Operation::Add:
      KORVANTE_X87_BINARY("fadd");
      break;
    case Operation::Subtract:
      KORVANTE_X87_BINARY("fsub");
      break;
    case Operation::Multiply:
      KORVANTE_X87_BINARY("fmul");
      break;
    case Operation::Divide:
      KORVANTE_X87_BINARY("fdiv");
      break;
  }
  return HardwareReal{fromX87(result), exceptionsOf(status)};
}

Real softwareBinary(Operation operation, Real a, Real b, RealFlags& flags) {
  switch (operation) {
    case Operation::Add:
      return realAdd(a, b, flags);
    case Operation::Subtract:
      return realSubtract(a, b, flags);
    case Operation::Multiply:
      return realMultiply(a, b, flags);
    case Operation::Divide:
      return realDivide(a, b, flags);
  }
  return Real{};
}

struct HardwareOrder {
  RealOrder order;
  RealFlags flags;
};

HardwareOrder hardwareCompare(Real a, Real b) {
  const X87Extended x = toX87(a);
  const X87Extended y = toX87(b);
  std::uint16_t status = 0;
  asm volatile(
      "fldcw %[cw]\n\tfnclex\n\tfldt %[y]\n\tfldt %[x]\n\tfcom %%st(1)\n\tfnstsw %[sw]\n\t"
      "fstp %%st(0)\n\tfstp %%st(0)"
      : [sw] "=m"(status)
      : [x] "m"(x), [y] "m"(y), [cw] "m"(oracleControlWord)
      : "st", "st(1)");
  const bool c0 = (status & 0x0100) != 0;
  const bool c2 = (status & 0x0400) != 0;
  const bool c3 = (status & 0x4000) != 0;
  const RealOrder order = c2   ? RealOrder::Unordered
                          : c3 ? RealOrder::Equal
                          : c0 ? RealOrder::Less
                               : RealOrder::Greater;
  return HardwareOrder{order, exceptionsOf(status)};
}

HardwareReal hardwareFromDouble(double value) {
  X87Extended result;
  std::uint16_t status = 0;
  asm volatile("fldcw %[cw]\n\tfnclex\n\tfldl %[d]\n\tfnstsw %[sw]\n\tfstpt %[r]"
               : [r] "=m"(result), [sw] "=m"(status)
               : [d] "m"(value), [cw] "m"(oracleControlWord)
               : "st");
  return HardwareReal{fromX87(result), exceptionsOf(status)};
}

struct HardwareDouble {
  double value;
  RealFlags flags;
};

HardwareDouble hardwareToDouble(Real value) {
  const X87Extended x = toX87(value);
  double result = 0;
  std::uint16_t status = 0;
  asm volatile("fldcw %[cw]\n\tfldt %[x]\n\tfnclex\n\tfstpl %[r]\n\tfnstsw %[sw]"
               : [r] "=m"(result), [sw] "=m"(status)
               : [x] "m"(x), [cw] "m"(oracleControlWord)
               : "st");
  return HardwareDouble{result, exceptionsOf(status)};
}

struct HardwareInt16 {
  std::int16_t value;
  RealFlags flags;
};

HardwareInt16 hardwareToInt16(Real value) {
  const X87Extended x = toX87(value);
  std::int16_t result = 0;
  std::uint16_t status = 0;
  asm volatile("fldcw %[cw]\n\tfldt %[x]\n\tfnclex\n\tfistps %[r]\n\tfnstsw %[sw]"
               : [r] "=m"(result), [sw] "=m"(status)
               : [x] "m"(x), [cw] "m"(oracleControlWord)
               : "st");
  return HardwareInt16{result, exceptionsOf(status)};
}

// --- Operands --------------------------------------------------------------------------

std::string hex(Real value) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%016llX", value.signExponent,
                static_cast<unsigned long long>(value.significand));
  return text;
}

std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
  return text;
}

// Draws operands from a fixed seed, so every run compares the same cases.
class OperandSource {
 public:
  explicit OperandSource(std::uint64_t seed) : random_(seed) {}

  std::uint64_t bits() { return random_(); }
  std::uint64_t below(std::uint64_t limit) { return random_() % limit; }
  std::int32_t between(std::int32_t low, std::int32_t high) {
    return low + static_cast<std::int32_t>(below(static_cast<std::uint64_t>(high - low) + 1));
  }
  bool coin() { return (random_() & 1) != 0; }

  // A normalised significand: random, all ones, short (so results are exact or ties), or a
  // long run of ones or zeros below the integer bit.
  std::uint64_t significand() {
    switch (below(7)) {
      case 0:
        return top | bits();
      case 1:
        return ~std::uint64_t{0};
      case 2:
        return top;
      case 3:
        return shortSignificand(between(1, 40));
      case 4:
        return top | (bits() >> between(1, 63));
      case 5:
        return ~std::uint64_t{0} << between(1, 63);
      default:
        return top | (std::uint64_t{1} << between(0, 62));
    }
  }

  // A random odd integer of `length` significant bits, moved up to the integer bit.
  std::uint64_t shortSignificand(int length) {
    const std::uint64_t odd =
        (bits() | 1 | (std::uint64_t{1} << (length - 1))) & (~std::uint64_t{0} >> (64 - length));
    return odd << (64 - length);
  }

  std::uint16_t sign() { return coin() ? realSignBit : 0; }

  Real finite(std::int32_t biasedExponent, std::uint64_t significand) {
    return Real{static_cast<std::uint16_t>(sign() | biasedExponent), significand};
  }

  std::int32_t biasedExponent() {
    switch (below(4)) {
      case 0:
        return between(bias - 70, bias + 70);
      case 1:
        return between(1, 0x7FFE);
      case 2:
        return between(1, 80);
      default:
        return between(0x7FFE - 80, 0x7FFE);
    }
  }

  Real denormal() { return Real{sign(), significand() >> between(1, 63)}; }

  Real special() {
    switch (below(8)) {
      case 0:
      case 1:
        return Real{sign(), 0};
      case 2:
        return Real{static_cast<std::uint16_t>(sign() | realMaxExponent), top};
      case 3:
        return Real{static_cast<std::uint16_t>(sign() | realMaxExponent),
                    0xC000'0000'0000'0000 | (bits() >> 2)};
      case 4:
        return Real{static_cast<std::uint16_t>(sign() | realMaxExponent), top | (bits() >> 2) | 1};
      case 5: {
        // Encodings the x87 refuses: unnormals, pseudo-infinities and pseudo-NaNs.
        const std::uint16_t exponent =
            coin() ? realMaxExponent : static_cast<std::uint16_t>(between(1, 0x7FFE));
        return Real{static_cast<std::uint16_t>(sign() | exponent), bits() >> 1};
      }
      default:
        return denormal();
    }
  }

  // Any operand: mostly finite normal numbers, with denormals and specials mixed in.
  Real any() {
    const std::uint64_t pick = below(100);
    if (pick < 12) return special();
    if (pick < 22) return denormal();
    return finite(biasedExponent(), significand());
  }

  // A finite operand at an unbiased exponent, as a denormal when below the normal range.
  Real atExponent(std::int32_t exponent, std::uint64_t significand) {
    if (exponent >= 1 - bias) return finite(exponent + bias, significand);
    const std::int32_t shift = 1 - bias - exponent;
    return Real{sign(), shift >= 64 ? 0 : significand >> shift};
  }

  // An unbiased exponent for a result near the bottom or the top of the range, or anywhere.
  std::int32_t resultExponent() {
    switch (below(3)) {
      case 0:
        return between(1 - bias - 70, 1 - bias + 3);
      case 1:
        return between(bias - 3, bias + 1);
      default:
        return between(1 - bias, bias);
    }
  }

 private:
  std::mt19937_64 random_;
};

// Pairs for one operation: random pairs, neighbouring exponents (carries and cancellation),
// constructed ties, and results aimed at the edges of the exponent range.
std::pair<Real, Real> operandPair(Operation operation, OperandSource& source) {
  const std::uint64_t pick = source.below(100);
  if (pick < 25) return {source.any(), source.any()};
  if (pick < 30) {
    // The same magnitude twice: x − x, NaNs that differ only in their sign.
    const Real a = source.any();
    return {a, Real{static_cast<std::uint16_t>(a.signExponent ^ source.sign()), a.significand}};
  }
  const bool additive = operation == Operation::Add || operation == Operation::Subtract;
  if (additive) {
    const std::int32_t exponent = source.biasedExponent();
    const Real a = source.finite(exponent, source.significand());
    const std::int32_t distance = source.between(0, 66);
    if (pick < 60) {
      return {a, source.atExponent(exponent - bias - distance, source.significand())};
    }
    // A tie: the bits of b that fall below a's last place are exactly one half.
    const int dropped = source.between(1, 64);
    const std::uint64_t low = dropped == 64 ? 0 : ~std::uint64_t{0} << dropped;
    const std::uint64_t tied = ((top | source.bits()) & low) | (std::uint64_t{1} << (dropped - 1));
    return {a, source.atExponent(exponent - bias - dropped, tied)};
  }

  // Short odd significands whose exact product or quotient needs 64 to 66 bits, so that
  // rounding meets ties, also after denormalisation.
  std::int32_t target = source.resultExponent();
  std::uint64_t first = source.significand();
  std::uint64_t second = source.significand();
  if (operation == Operation::Multiply && pick < 40) {
    // (1 + k·2^-63) × (1 − k·2^-63) lies within 2^-65 below a power of two: rounding carries
    // it up, which decides whether a result just below the normal range counts as tiny.
    const std::uint64_t k = source.below(std::uint64_t{1} << 31) + 1;
    first = top + k;
    second = 0 - 2 * k;
    if (source.coin()) target = -bias;  // just below the smallest normal number
  } else if (pick < 75) {
    const int firstLength = source.between(1, 64);
    const int secondLength = std::clamp(65 - firstLength + source.between(0, 1), 1, 64);
    first = source.shortSignificand(firstLength);
    second = source.shortSignificand(secondLength);
    if (operation == Operation::Divide) {
      // The exact quotient first / second is the short integer `first`.
      const int quotientLength = source.between(1, 32);
      const int divisorLength = source.between(1, 64 - quotientLength);
      const std::uint64_t quotient =
          source.shortSignificand(quotientLength) >> (64 - quotientLength);
      const std::uint64_t divisor = source.shortSignificand(divisorLength) >> (64 - divisorLength);
      const std::uint64_t dividend = quotient * divisor;
      first = dividend << std::countl_zero(dividend);
      second = divisor << std::countl_zero(divisor);
    }
  }
  // Split the target exponent between the operands so both stay in range.
  const std::int32_t firstExponent =
      operation == Operation::Multiply
          ? source.between(std::max(1 - bias, target - bias), std::min(bias, target + bias - 1))
          : source.between(std::max(1 - bias, target + 1 - bias), std::min(bias, target + bias));
  const std::int32_t secondExponent =
      operation == Operation::Multiply ? target - firstExponent : firstExponent - target;
  return {source.atExponent(firstExponent, first), source.atExponent(secondExponent, second)};
}

// --- Comparison bookkeeping ------------------------------------------------------------

class Differences {
 public:
  explicit Differences(const char* what) : what_(what) {}
  void compared() { ++cases_; }
  void differ(const std::string& description) {
    if (++differences_ <= 10) ADD_FAILURE() << what_ << ": " << description;
  }
  void report() {
    std::cout << what_ << ": " << cases_ << " cases compared with the x87, " << differences_
              << " differ\n";
    ::testing::Test::RecordProperty("cases", std::to_string(cases_));
    EXPECT_EQ(differences_, 0u) << what_;
  }

 private:
  const char* what_;
  unsigned long cases_ = 0;
  unsigned long differences_ = 0;
};

std::string flagText(RealFlags flags) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", flags);
  return text;
}

void checkBinary(Operation operation, std::uint64_t seed, int count) {
  Differences differences(operationNames[static_cast<int>(operation)]);
  OperandSource source(seed);
  for (int i = 0; i < count; ++i) {
    const auto [a, b] = operandPair(operation, source);
    const HardwareReal expected = hardwareBinary(operation, a, b);
    RealFlags flags = 0;
    const Real actual = softwareBinary(operation, a, b, flags);
    differences.compared();
    const bool valueMatters = (expected.flags & realInvalid) == 0;
    if (flags != expected.flags || (valueMatters && actual != expected.value)) {
      differences.differ(hex(a) + " , " + hex(b) + ": x87 " + hex(expected.value) + " flags " +
                         flagText(expected.flags) + ", ours " + hex(actual) + " flags " +
                         flagText(flags));
    }
  }
  differences.report();
}

TEST(RealDifferential, AddMatchesTheX87) {
  checkBinary(Operation::Add, 1, 250'000);
}
TEST(RealDifferential, SubtractMatchesTheX87) {
  checkBinary(Operation::Subtract, 2, 250'000);
}
TEST(RealDifferential, MultiplyMatchesTheX87) {
  checkBinary(Operation::Multiply, 3, 250'000);
}
TEST(RealDifferential, DivideMatchesTheX87) {
  checkBinary(Operation::Divide, 4, 250'000);
}

TEST(RealDifferential, CompareMatchesTheX87) {
  Differences differences("compare");
  OperandSource source(5);
  for (int i = 0; i < 100'000; ++i) {
    const Real a = source.any();
    Real b = source.any();
    // Equal values, signed zeros and neighbours one unit apart are where orderings go wrong.
    switch (source.below(4)) {
      case 0:
        b = a;
        break;
      case 1:
        b = Real{static_cast<std::uint16_t>(a.signExponent ^ realSignBit), a.significand};
        break;
      case 2:
        b = Real{a.signExponent, a.significand + (source.coin() ? 1 : ~std::uint64_t{0})};
        break;
      default:
        break;
    }
    const HardwareOrder expected = hardwareCompare(a, b);
    RealFlags flags = 0;
    const RealOrder actual = realCompare(a, b, flags);
    differences.compared();
    if (actual != expected.order || flags != expected.flags) {
      differences.differ(hex(a) + " , " + hex(b) + ": x87 order " +
                         std::to_string(static_cast<int>(expected.order)) + " flags " +
                         flagText(expected.flags) + ", ours " +
                         std::to_string(static_cast<int>(actual)) + " flags " + flagText(flags));
    }
  }
  differences.report();
}

TEST(RealDifferential, FromDoubleMatchesTheX87) {
  Differences differences("from double");
  OperandSource source(6);
  for (int i = 0; i < 100'000; ++i) {
    std::uint64_t pattern = source.bits();
    switch (source.below(5)) {
      case 0:  // subnormal or zero
        pattern &= 0x800F'FFFF'FFFF'FFFF >> source.between(0, 52);
        break;
      case 1:  // infinity or NaN
        pattern |= 0x7FF0'0000'0000'0000;
        if (source.coin()) pattern &= 0xFFF0'0000'0000'0000 | source.below(4);
        break;
      default:
        break;
    }
    const double value = std::bit_cast<double>(pattern);
    const HardwareReal expected = hardwareFromDouble(value);
    RealFlags flags = 0;
    const Real actual = realFromDouble(value, flags);
    differences.compared();
    if (flags != expected.flags || actual != expected.value) {
      differences.differ(hex(pattern) + ": x87 " + hex(expected.value) + " flags " +
                         flagText(expected.flags) + ", ours " + hex(actual) + " flags " +
                         flagText(flags));
    }
  }
  differences.report();
}

TEST(RealDifferential, ToDoubleMatchesTheX87) {
  Differences differences("to double");
  OperandSource source(7);
  for (int i = 0; i < 100'000; ++i) {
    Real value = source.any();
    const std::uint64_t pick = source.below(4);
    if (pick < 3) {
      // Around the double's own range edges, with ties at the 53rd bit and lower.
      const std::int32_t exponent = pick == 0   ? source.between(-1022 - 60, -1022 + 2)
                                    : pick == 1 ? source.between(1020, 1025)
                                                : source.between(-1100, 1100);
      std::uint64_t significand = source.significand();
      if (source.coin()) {
        const int dropped = source.between(1, 63);
        significand =
            (significand & (~std::uint64_t{0} << dropped)) | (std::uint64_t{1} << (dropped - 1));
      }
      value = source.atExponent(exponent, significand | top);
    }
    const HardwareDouble expected = hardwareToDouble(value);
    RealFlags flags = 0;
    const double actual = realToDouble(value, flags);
    differences.compared();
    const auto expectedBits = std::bit_cast<std::uint64_t>(expected.value);
    const auto actualBits = std::bit_cast<std::uint64_t>(actual);
    const bool valueMatters = (expected.flags & realInvalid) == 0;
    if (flags != expected.flags || (valueMatters && actualBits != expectedBits)) {
      differences.differ(hex(value) + ": x87 " + hex(expectedBits) + " flags " +
                         flagText(expected.flags) + ", ours " + hex(actualBits) + " flags " +
                         flagText(flags));
    }
  }
  differences.report();
}

TEST(RealDifferential, ToInt16MatchesTheX87) {
  Differences differences("to int16");
  OperandSource source(8);
  for (int i = 0; i < 100'000; ++i) {
    Real value = source.any();
    if (source.below(4) != 0) {
      // n + f in 32.32 fixed point around the 16-bit range: halves, near-halves, anything.
      const std::int64_t whole = source.between(-33'000, 33'000);
      const std::uint64_t fractions[] = {0, 0x8000'0000, 0x7FFF'FFFF, 0x8000'0001,
                                         source.bits() & 0xFFFF'FFFF};
      const std::int64_t fixed =
          whole * (std::int64_t{1} << 32) + static_cast<std::int64_t>(fractions[source.below(5)]);
      const bool negative = fixed < 0;
      const std::uint64_t magnitude =
          negative ? 0 - static_cast<std::uint64_t>(fixed) : static_cast<std::uint64_t>(fixed);
      RealFlags exact = 0;
      value = roundPackReal(negative, bias + 31, magnitude, 0, exact);
      // One unit either side of a half tests that no earlier rounding happens.
      if (value.significand != 0 && source.below(3) == 0) {
        value.significand += source.coin() ? 1 : ~std::uint64_t{0};
        value.significand |= top;
      }
    }
    const HardwareInt16 expected = hardwareToInt16(value);
    RealFlags flags = 0;
    const std::int16_t actual = realToInt16(value, flags);
    differences.compared();
    const bool valueMatters = (expected.flags & realInvalid) == 0;
    if (flags != expected.flags || (valueMatters && actual != expected.value)) {
      differences.differ(hex(value) + ": x87 " + std::to_string(expected.value) + " flags " +
                         flagText(expected.flags) + ", ours " + std::to_string(actual) + " flags " +
                         flagText(flags));
    }
  }
  differences.report();
}

#endif

}  // namespace
}  // namespace korvante
