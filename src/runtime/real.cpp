#include "runtime/real.h"

#include <bit>
#include <compare>
#include <utility>

namespace korvante {
namespace {

// An unsigned 128-bit integer, enough for a significand with the 64 bits below it, an exact
// product of two significands or a quotient with its rounding bits. Built from two halves, as
// 32-bit hosts have no such type.
struct Wide {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  friend bool operator==(Wide, Wide) = default;
  friend std::strong_ordering operator<=>(Wide, Wide) = default;  // high half first
};

Wide operator|(Wide a, Wide b) {
  return Wide{a.high | b.high, a.low | b.low};
}
Wide operator&(Wide a, Wide b) {
  return Wide{a.high & b.high, a.low & b.low};
}

Wide operator+(Wide a, Wide b) {
  const std::uint64_t low = a.low + b.low;
  return Wide{a.high + b.high + (low < a.low ? 1 : 0), low};
}

Wide operator-(Wide a, Wide b) {
  return Wide{a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low};
}

// Shifts for counts from 0 to 127.
Wide operator<<(Wide a, int count) {
  if (count == 0) return a;
  if (count >= 64) return Wide{a.low << (count - 64), 0};
  return Wide{(a.high << count) | (a.low >> (64 - count)), a.low << count};
}

Wide operator>>(Wide a, int count) {
  if (count == 0) return a;
  if (count >= 64) return Wide{0, a.high >> (count - 64)};
  return Wide{a.high >> count, (a.low >> count) | (a.high << (64 - count))};
}

Wide wide(std::uint64_t value) {
  return Wide{0, value};
}

// The exact 128-bit product, from four 32-bit partial products.
Wide multiplyWide(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t aLow = a & 0xFFFF'FFFF, aHigh = a >> 32;
  const std::uint64_t bLow = b & 0xFFFF'FFFF, bHigh = b >> 32;
  const Wide lowProduct = wide(aLow * bLow);
  const Wide middle = wide(aLow * bHigh) + wide(aHigh * bLow);
  const Wide highProduct{aHigh * bHigh, 0};
  return lowProduct + (middle << 32) + highProduct;
}

constexpr std::uint64_t integerBit = std::uint64_t{1} << 63;
constexpr std::uint64_t quietBit = std::uint64_t{1} << 62;

// --- Rounding --------------------------------------------------------------------------

// A binary format's rounding parameters: significand bits and the unbiased exponent range of
// its normal numbers.
struct Format {
  int precision;
  std::int32_t minExponent;
  std::int32_t maxExponent;
};
constexpr Format extendedFormat{64, 1 - realExponentBias, realExponentBias};
constexpr Format doubleFormat{53, -1022, 1023};

// A rounded finite value or an infinity: `significand` holds `precision` bits, its top bit set
// for a normal number; a subnormal or zero carries the format's minimum exponent.
struct Rounded {
  bool infinite = false;
  std::int32_t exponent = 0;
  std::uint64_t significand = 0;
};

// Shifts right by `count` places, ORing every bit shifted out into bit 0 so that the rounding
// still sees that something was lost.
Wide shiftRightJamming(Wide bits, std::int64_t count) {
  if (count <= 0) return bits;
  if (count >= 128) return wide(bits != Wide{} ? 1 : 0);
  const int places = static_cast<int>(count);
  const Wide lost = bits << (128 - places);
  return (bits >> places) | wide(lost != Wide{} ? 1 : 0);
}

int leadingZeros(Wide bits) {
  if (bits.high != 0) return std::countl_zero(bits.high);
  return 64 + std::countl_zero(bits.low);
}

// The single tie rule of the system: round up when the dropped part exceeds half a unit, or
// equals it and the kept part is odd.
bool roundsUp(Wide kept, Wide dropped, Wide half) {
  return dropped > half || (dropped == half && (kept.low & 1) != 0);
}

// Rounds bits / 2^127 × 2^exponent (bit 127 of `bits` set) to `format`, to nearest with ties
// to even. Tininess is judged after rounding, as the x87 does, and flagged as underflow only
// when the result is also inexact.
Rounded roundToFormat(std::int32_t exponent, Wide bits, Format format, RealFlags& flags) {
  const int dropCount = 128 - format.precision;
  const Wide half = wide(1) << (dropCount - 1);
  const Wide dropMask = (half << 1) - wide(1);
  const Wide carryOut = wide(1) << format.precision;

  // A value below the normal range is tiny unless rounding it at full precision would carry
  // it up to the smallest normal number; it is then denormalised to the minimum exponent.
  bool tiny = false;
  if (exponent < format.minExponent) {
    const bool carriesToNormal = exponent == format.minExponent - 1 &&
                                 (bits >> dropCount) + wide(1) == carryOut &&
                                 roundsUp(bits >> dropCount, bits & dropMask, half);
    tiny = !carriesToNormal;
    bits = shiftRightJamming(bits, std::int64_t{format.minExponent} - exponent);
    exponent = format.minExponent;
  }

  // Round to the format's precision; a carry out of the top renormalises.
  Wide kept = bits >> dropCount;
  const Wide dropped = bits & dropMask;
  if (dropped != Wide{}) {
    flags |= realInexact;
    if (tiny) flags |= realUnderflow;
  }
  if (roundsUp(kept, dropped, half)) {
    kept = kept + wide(1);
    if (kept == carryOut) {
      kept = kept >> 1;
      ++exponent;
    }
  }

  if (exponent > format.maxExponent) {
    flags |= realOverflow | realInexact;
    return Rounded{true, 0, 0};
  }
  return Rounded{false, exponent, kept.low};
}

Real signedZero(bool negative) {
  return Real{negative ? realSignBit : std::uint16_t{0}, 0};
}

Real signedInfinity(bool negative) {
  return Real{static_cast<std::uint16_t>((negative ? realSignBit : 0) | realMaxExponent),
              integerBit};
}

Real packReal(bool negative, const Rounded& rounded) {
  if (rounded.infinite) return signedInfinity(negative);
  const bool normal = (rounded.significand & integerBit) != 0;
  const auto biased = normal ? static_cast<std::uint16_t>(rounded.exponent + realExponentBias) : 0;
  return Real{static_cast<std::uint16_t>((negative ? realSignBit : 0) | biased),
              rounded.significand};
}

// Normalises and rounds an operation's exact result bits / 2^127 × 2^exponent (unbiased;
// `bits` non-zero, any bits beyond bit 0 already ORed into it) to a Real.
Real roundPackBits(bool negative, std::int32_t exponent, Wide bits, RealFlags& flags) {
  const int shift = leadingZeros(bits);
  return packReal(negative, roundToFormat(exponent - shift, bits << shift, extendedFormat, flags));
}

// --- Operands --------------------------------------------------------------------------

enum class Kind { Zero, Finite, Infinity, QuietNaN, SignallingNaN, Unsupported };

// An operand taken apart: a finite one with its significand normalised (bit 63 set) and its
// exponent unbiased, so that its value is significand / 2^63 × 2^exponent.
struct Unpacked {
  Kind kind = Kind::Zero;
  bool negative = false;
  bool denormal = false;
  std::int32_t exponent = 0;
  std::uint64_t significand = 0;
};

Unpacked unpack(Real value) {
  Unpacked out;
  out.negative = (value.signExponent & realSignBit) != 0;
  const int biased = value.signExponent & realMaxExponent;
  std::uint64_t significand = value.significand;
  const bool integerSet = (significand & integerBit) != 0;

  // The top exponent holds infinities and NaNs, but only with the integer bit set.
  if (biased == realMaxExponent) {
    if (!integerSet) {
      out.kind = Kind::Unsupported;
    } else if ((significand << 1) == 0) {
      out.kind = Kind::Infinity;
    } else {
      out.kind = (significand & quietBit) != 0 ? Kind::QuietNaN : Kind::SignallingNaN;
    }
    out.significand = significand;
    return out;
  }
  // Exponent 0 is a denormal scaled as exponent 1 (a pseudo-denormal's integer bit counts too).
  if (biased == 0) {
    if (significand == 0) return out;
    const int shift = std::countl_zero(significand);
    out.kind = Kind::Finite;
    out.denormal = true;
    out.exponent = 1 - realExponentBias - shift;
    out.significand = significand << shift;
    return out;
  }
  // A normal exponent without the integer bit is an unnormal, which the x87 refuses.
  out.kind = integerSet ? Kind::Finite : Kind::Unsupported;
  out.exponent = biased - realExponentBias;
  out.significand = significand;
  return out;
}

bool isNaNOrUnsupported(const Unpacked& operand) {
  return operand.kind == Kind::QuietNaN || operand.kind == Kind::SignallingNaN ||
         operand.kind == Kind::Unsupported;
}

Real quieted(Real nan) {
  return Real{nan.signExponent, nan.significand | quietBit};
}

// The result of an operation with a NaN or unsupported operand: an unsupported operand or a
// signalling NaN is invalid; of two NaNs the one with the larger significand is passed on.
Real propagateNaN(Real a, const Unpacked& ua, Real b, const Unpacked& ub, RealFlags& flags) {
  if (ua.kind == Kind::Unsupported || ub.kind == Kind::Unsupported) {
    flags |= realInvalid;
    return realIndefinite;
  }
  if (ua.kind == Kind::SignallingNaN || ub.kind == Kind::SignallingNaN) flags |= realInvalid;
  const bool aNaN = ua.kind != Kind::Finite && ua.kind != Kind::Zero && ua.kind != Kind::Infinity;
  const bool bNaN = ub.kind != Kind::Finite && ub.kind != Kind::Zero && ub.kind != Kind::Infinity;
  if (aNaN && bNaN) {
    const Real qa = quieted(a);
    const Real qb = quieted(b);
    if (qa.significand != qb.significand) return qa.significand > qb.significand ? qa : qb;
    return (qa.signExponent & realSignBit) == 0 ? qa : qb;
  }
  return quieted(aNaN ? a : b);
}

void flagDenormals(const Unpacked& a, const Unpacked& b, RealFlags& flags) {
  if (a.denormal || b.denormal) flags |= realDenormal;
}

// --- Operations ------------------------------------------------------------------------

Real addSigned(Real a, Real b, bool negateB, RealFlags& flags) {
  Unpacked ua = unpack(a);
  Unpacked ub = unpack(b);
  if (isNaNOrUnsupported(ua) || isNaNOrUnsupported(ub)) return propagateNaN(a, ua, b, ub, flags);
  flagDenormals(ua, ub, flags);
  if (negateB) ub.negative = !ub.negative;

  // Infinities and zeros first: ∞ − ∞ is undefined, and an exact zero sum is positive unless
  // both addends are negative.
  if (ua.kind == Kind::Infinity || ub.kind == Kind::Infinity) {
    if (ua.kind == ub.kind && ua.negative != ub.negative) {
      flags |= realInvalid;
      return realIndefinite;
    }
    return signedInfinity(ua.kind == Kind::Infinity ? ua.negative : ub.negative);
  }
  if (ua.kind == Kind::Zero && ub.kind == Kind::Zero) return signedZero(ua.negative && ub.negative);
  if (ub.kind == Kind::Zero) std::swap(ua, ub);
  if (ua.kind == Kind::Zero) {
    return roundPackBits(ub.negative, ub.exponent, Wide{ub.significand, 0}, flags);
  }

  // Align the smaller magnitude to the larger one; one spare bit on top takes the carry, and
  // the 63 bits below the significand keep the jammed bits clear of the rounding position.
  if (ua.exponent < ub.exponent ||
      (ua.exponent == ub.exponent && ua.significand < ub.significand)) {
    std::swap(ua, ub);
  }
  const Wide larger = Wide{ua.significand, 0} >> 1;
  const Wide smaller =
      shiftRightJamming(Wide{ub.significand, 0} >> 1, std::int64_t{ua.exponent} - ub.exponent);
  const Wide sum = ua.negative == ub.negative ? larger + smaller : larger - smaller;
  if (sum == Wide{}) return signedZero(false);
  return roundPackBits(ua.negative, ua.exponent + 1, sum, flags);
}

}  // namespace

Real roundPackReal(bool negative, std::int32_t exponent, std::uint64_t significand,
                   std::uint64_t roundBits, RealFlags& flags) {
  const Wide bits{significand, roundBits};
  if (bits == Wide{}) return signedZero(negative);
  return roundPackBits(negative, exponent - realExponentBias, bits, flags);
}

Real realAdd(Real a, Real b, RealFlags& flags) {
  return addSigned(a, b, false, flags);
}

Real realSubtract(Real a, Real b, RealFlags& flags) {
  return addSigned(a, b, true, flags);
}

Real realMultiply(Real a, Real b, RealFlags& flags) {
  const Unpacked ua = unpack(a);
  const Unpacked ub = unpack(b);
  if (isNaNOrUnsupported(ua) || isNaNOrUnsupported(ub)) return propagateNaN(a, ua, b, ub, flags);
  flagDenormals(ua, ub, flags);
  const bool negative = ua.negative != ub.negative;

  // 0 × ∞ is undefined; any other product with an infinity or a zero is one too.
  if (ua.kind == Kind::Infinity || ub.kind == Kind::Infinity) {
    if (ua.kind == Kind::Zero || ub.kind == Kind::Zero) {
      flags |= realInvalid;
      return realIndefinite;
    }
    return signedInfinity(negative);
  }
  if (ua.kind == Kind::Zero || ub.kind == Kind::Zero) return signedZero(negative);

  // The 128-bit product of two significands in [1, 2) lies in [1, 4) × 2^126: exact.
  const Wide product = multiplyWide(ua.significand, ub.significand);
  return roundPackBits(negative, ua.exponent + ub.exponent + 1, product, flags);
}

Real realDivide(Real a, Real b, RealFlags& flags) {
  const Unpacked ua = unpack(a);
  const Unpacked ub = unpack(b);
  if (isNaNOrUnsupported(ua) || isNaNOrUnsupported(ub)) return propagateNaN(a, ua, b, ub, flags);
  const bool negative = ua.negative != ub.negative;

  // A zero divisor is judged before a denormal operand, which it then leaves unreported.
  if (ub.kind == Kind::Zero && ua.kind != Kind::Zero && ua.kind != Kind::Infinity) {
    flags |= realZeroDivide;
    return signedInfinity(negative);
  }
  flagDenormals(ua, ub, flags);

  // ∞ ÷ ∞ and 0 ÷ 0 are undefined.
  if (ua.kind == Kind::Infinity) {
    if (ub.kind == Kind::Infinity) {
      flags |= realInvalid;
      return realIndefinite;
    }
    return signedInfinity(negative);
  }
  if (ub.kind == Kind::Infinity) return signedZero(negative);
  if (ub.kind == Kind::Zero) {
    flags |= realInvalid;
    return realIndefinite;
  }
  if (ua.kind == Kind::Zero) return signedZero(negative);

  // Long division, one quotient bit a step, down to 2^-127: 126 or 127 bits below the leading
  // one, the remainder giving the sticky bit. The partial remainder stays below twice the
  // divisor; `carry` holds its 65th bit.
  std::uint64_t remainder = ua.significand;
  bool carry = false;
  Wide quotient;
  for (int step = 0; step < 128; ++step) {
    const bool fits = carry || remainder >= ub.significand;
    if (fits) remainder -= ub.significand;
    quotient = (quotient << 1) | wide(fits ? 1 : 0);
    carry = (remainder >> 63) != 0;
    remainder <<= 1;
  }
  const bool sticky = carry || remainder != 0;
  return roundPackBits(negative, ua.exponent - ub.exponent, quotient | wide(sticky ? 1 : 0), flags);
}

RealOrder realCompare(Real a, Real b, RealFlags& flags) {
  const Unpacked ua = unpack(a);
  const Unpacked ub = unpack(b);
  if (isNaNOrUnsupported(ua) || isNaNOrUnsupported(ub)) {
    flags |= realInvalid;
    return RealOrder::Unordered;
  }
  flagDenormals(ua, ub, flags);
  if (ua.kind == Kind::Zero && ub.kind == Kind::Zero) return RealOrder::Equal;
  const bool aNegative = ua.kind != Kind::Zero && ua.negative;
  const bool bNegative = ub.kind != Kind::Zero && ub.negative;
  if (aNegative != bNegative) return aNegative ? RealOrder::Less : RealOrder::Greater;

  // Same sign: order the magnitudes (zero, finite by exponent then significand, infinity),
  // then turn the order round for negatives.
  auto magnitudeKey = [](const Unpacked& u) {
    const int rank = u.kind == Kind::Zero ? 0 : u.kind == Kind::Finite ? 1 : 2;
    return std::make_pair(rank, std::make_pair(u.exponent, u.significand));
  };
  const auto keyA = magnitudeKey(ua);
  const auto keyB = magnitudeKey(ub);
  if (keyA == keyB) return RealOrder::Equal;
  const bool aSmaller = keyA < keyB;
  return aSmaller != aNegative ? RealOrder::Less : RealOrder::Greater;
}

Real realFromInt16(std::int16_t value) {
  return realFromInt32(value);
}

Real realFromInt32(std::int32_t value) {
  const bool negative = value < 0;
  const std::uint32_t magnitude =
      negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  RealFlags exact = 0;  // every 32-bit integer fits the significand
  return roundPackReal(negative, realExponentBias + 63, magnitude, 0, exact);
}

Real realFromDouble(double value, RealFlags& flags) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const auto biased = static_cast<std::int32_t>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint16_t sign = negative ? realSignBit : 0;

  // Infinities and NaNs keep their payload in the leading fraction bits.
  if (biased == 0x7FF) {
    Real special{static_cast<std::uint16_t>(sign | realMaxExponent), integerBit | (fraction << 11)};
    if (fraction != 0 && (special.significand & quietBit) == 0) {
      flags |= realInvalid;
      special = quieted(special);
    }
    return special;
  }
  if (biased == 0 && fraction == 0) return signedZero(negative);

  // A subnormal double is scaled as exponent 1 without the hidden bit and normalised exactly.
  if (biased == 0) flags |= realDenormal;
  const std::uint64_t significand = (biased == 0 ? 0 : integerBit) | (fraction << 11);
  const std::int32_t exponent = (biased == 0 ? 1 : biased) - 1023 + realExponentBias;
  RealFlags exact = 0;
  return roundPackReal(negative, exponent, significand, 0, exact);
}

double realToDouble(Real value, RealFlags& flags) {
  const Unpacked u = unpack(value);
  const std::uint64_t sign = u.negative ? std::uint64_t{1} << 63 : 0;
  constexpr std::uint64_t topExponent = std::uint64_t{0x7FF} << 52;
  switch (u.kind) {
    case Kind::Unsupported:
      flags |= realInvalid;
      return std::bit_cast<double>(std::uint64_t{0xFFF8'0000'0000'0000});
    case Kind::SignallingNaN:
      flags |= realInvalid;
      [[fallthrough]];
    case Kind::QuietNaN:
      // The NaN keeps its leading 52 fraction bits, made quiet.
      return std::bit_cast<double>(sign | topExponent | ((u.significand | quietBit) << 1 >> 12));
    case Kind::Infinity:
      return std::bit_cast<double>(sign | topExponent);
    case Kind::Zero:
      return std::bit_cast<double>(sign);
    case Kind::Finite:
      break;
  }
  // A store, unlike an arithmetic step, does not report a denormal operand.
  const Rounded rounded = roundToFormat(u.exponent, Wide{u.significand, 0}, doubleFormat, flags);
  if (rounded.infinite) return std::bit_cast<double>(sign | topExponent);
  constexpr std::uint64_t hiddenBit = std::uint64_t{1} << 52;
  const bool normal = (rounded.significand & hiddenBit) != 0;
  const std::uint64_t biased = normal ? static_cast<std::uint64_t>(rounded.exponent + 1023) : 0;
  return std::bit_cast<double>(sign | (biased << 52) | (rounded.significand & (hiddenBit - 1)));
}

std::int16_t realToInt16(Real value, RealFlags& flags) {
  constexpr std::int16_t integerIndefinite = -32768;
  const Unpacked u = unpack(value);
  if (u.kind == Kind::Zero) return 0;
  if (u.kind != Kind::Finite) {
    flags |= realInvalid;
    return integerIndefinite;
  }
  // 2^16 and more cannot fit; below 2^-1 only the inexact zero is left.
  if (u.exponent >= 16) {
    flags |= realInvalid;
    return integerIndefinite;
  }
  if (u.exponent < -1) {
    flags |= realInexact;
    return 0;
  }

  // As 64.64 fixed point: the integer part above bit 64, the fraction below it.
  const Wide fixed = Wide{u.significand, 0} >> (63 - u.exponent);
  std::uint64_t magnitude = fixed.high;
  const std::uint64_t fraction = fixed.low;
  if (roundsUp(wide(magnitude), wide(fraction), wide(std::uint64_t{1} << 63))) ++magnitude;
  const std::uint64_t limit = u.negative ? 32768 : 32767;
  if (magnitude > limit) {
    flags |= realInvalid;
    return integerIndefinite;
  }
  if (fraction != 0) flags |= realInexact;
  const auto low = static_cast<std::uint16_t>(magnitude);
  return static_cast<std::int16_t>(u.negative ? static_cast<std::uint16_t>(0u - low) : low);
}

}  // namespace korvante
