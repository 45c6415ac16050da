// The real type: IEEE 754 double-extended values (sign, 15-bit biased exponent, 64-bit
// significand with an explicit integer bit) as pure integer arithmetic. Every operation rounds
// its exact result to nearest, ties to even, and reports the exceptions it met as flags; it
// never fails. Turning flags into run-time errors is the business of real_arithmetic.h.
#pragma once

#include <cstdint>

namespace korvante {

struct Real {
  std::uint16_t signExponent = 0;  // bit 15: sign; bits 0 to 14: exponent biased by 16383
  std::uint64_t significand = 0;   // bit 63: the explicit integer bit
  friend bool operator==(const Real&, const Real&) = default;
};

inline constexpr std::int32_t realExponentBias = 16383;
inline constexpr std::uint16_t realSignBit = 0x8000;
inline constexpr std::uint16_t realMaxExponent = 0x7FFF;  // infinities and NaNs

// The exceptions an operation met, in the bit order of the x87 status word.
using RealFlags = unsigned;
inline constexpr RealFlags realInvalid = 0x01, realDenormal = 0x02, realZeroDivide = 0x04,
                           realOverflow = 0x08, realUnderflow = 0x10, realInexact = 0x20;

// The quiet NaN an invalid operation gives (the x87's "real indefinite").
inline constexpr Real realIndefinite{0xFFFF, 0xC000'0000'0000'0000};

// The one rounding funnel. Rounds (-1)^negative × 0.significand:roundBits ×
// 2^(exponent - 16383 + 1) to the nearest Real, ties to even, with gradual underflow,
// flagging overflow (giving infinity), underflow (tiny after rounding and inexact) and
// inexact. Bit 63 of `significand` is the integer bit at the biased `exponent`; `roundBits`
// holds the bits below it, bit 63 the first one, further set bits ORed into bit 0 as sticky.
// Precondition: bit 63 of `significand` is set, or `roundBits` is 0 (an exact value, zero
// included, which is normalised here); |exponent| < 2^30.
Real roundPackReal(bool negative, std::int32_t exponent, std::uint64_t significand,
                   std::uint64_t roundBits, RealFlags& flags);

// The arithmetic steps, each exactly rounded once. A signalling NaN, an encoding the x87 does
// not support (unnormals, pseudo-NaNs, pseudo-infinities) or an undefined operation
// (∞ − ∞, 0 × ∞, 0 ÷ 0, ∞ ÷ ∞) flags invalid and gives a NaN.
Real realAdd(Real a, Real b, RealFlags& flags);
Real realSubtract(Real a, Real b, RealFlags& flags);
Real realMultiply(Real a, Real b, RealFlags& flags);
Real realDivide(Real a, Real b, RealFlags& flags);

// Compares as the x87's FCOM does: any NaN operand flags invalid and compares unordered.
enum class RealOrder { Less, Equal, Greater, Unordered };
RealOrder realCompare(Real a, Real b, RealFlags& flags);

// Exact conversions in; a double's signalling NaN flags invalid (and is made quiet), a
// subnormal double flags a denormal operand as a load does.
Real realFromInt16(std::int16_t value);
Real realFromInt32(std::int32_t value);
Real realFromDouble(double value, RealFlags& flags);

// Rounds to a double, to nearest with ties to even: overflow gives infinity, tiny results are
// subnormal doubles, every lost bit flags inexact.
double realToDouble(Real value, RealFlags& flags);

// Rounds to the nearest integer, ties to even whatever the sign. A result outside
// -32768..32767, an infinity or a NaN flags invalid; the value returned then is -32768 (the
// x87's integer indefinite) and means nothing.
std::int16_t realToInt16(Real value, RealFlags& flags);

}  // namespace korvante
