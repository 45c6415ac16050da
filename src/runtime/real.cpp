#include "runtime/real.h"

#include <bit>
#include <utility>

namespace korvante {
namespace {

__extension__ typedef unsigned __int128 Uint128;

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
Uint128 shiftRightJamming(Uint128 bits, std::int64_t count) {
  if (count <= 0) return bits;
  if (count >= 128) return bits != 0 ? 1 : 0;
  const Uint128 lost = bits << (128 - count);
  return (bits >> count) | (lost != 0 ? 1 : 0);
}

int leadingZeros(Uint128 bits) {
  const auto high = static_cast<std::uint64_t>(bits >> 64);
  if (high != 0) return std::countl_zero(high);
  return 64 + std::countl_zero(static_cast<std::uint64_t>(bits));
}

// The single tie rule of the system: round up when the dropped part exceeds half a unit, or
// equals it and the kept part is odd.
bool roundsUp(Uint128 kept, Uint128 dropped, Uint128 half) {
  return dropped > half || (dropped == half && (kept & 1) != 0);
}

// Rounds bits / 2^127 × 2^exponent (bit 127 of `bits` set) to `format`, to nearest with ties
// to even. Tininess is judged after rounding, as the x87 does, and flagged as underflow only
// when the result is also inexact.
Rounded roundToFormat(std::int32_t exponent, Uint128 bits, Format format, RealFlags& flags) {
  const int dropCount = 128 - format.precision;
  const Uint128 dropMask = (Uint128{1} << dropCount) - 1;
  const Uint128 half = Uint128{1} << (dropCount - 1);
  const Uint128 carryOut = Uint128{1} << format.precision;

  // A value below the normal range is tiny unless rounding it at full precision would carry
  // it up to the smallest normal number; it is then denormalised to the minimum exponent.
  bool tiny = false;
  if (exponent < format.minExponent) {
    const bool carriesToNormal = exponent == format.minExponent - 1 &&
                                 (bits >> dropCount) + 1 == carryOut &&
                                 roundsUp(bits >> dropCount, bits & dropMask, half);
    tiny = !carriesToNormal;
    bits = shiftRightJamming(bits, std::int64_t{format.minExponent} - exponent);
    exponent = format.minExponent;
  }

  // Round to the format's precision; a carry out of the top renormalises.
  Uint128 kept = bits >> dropCount;
  const Uint128 dropped = bits & dropMask;
  if (dropped != 0) {
    flags |= realInexact;
    if (tiny) flags |= realUnderflow;
  }
  if (roundsUp(kept, dropped, half)) {
    ++kept;
    if (kept == carryOut) {
      kept >>= 1;
      ++exponent;
    }
  }

  if (exponent > format.maxExponent) {
    flags |= realOverflow | realInexact;
    return Rounded{true, 0, 0};
  }
  return Rounded{false, exponent, static_cast<std::uint64_t>(kept)};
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
Real roundPackBits(bool negative, std::int32_t exponent, Uint128 bits, RealFlags& flags) {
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
    return roundPackBits(ub.negative, ub.exponent, Uint128{ub.significand} << 64, flags);
  }

  // Align the smaller magnitude to the larger one; one spare bit on top takes the carry, and
  // the 63 bits below the significand keep the jammed bits clear of the rounding position.
  if (ua.exponent < ub.exponent ||
      (ua.exponent == ub.exponent && ua.significand < ub.significand)) {
    std::swap(ua, ub);
  }
  const Uint128 larger = Uint128{ua.significand} << 63;
  const Uint128 smaller =
      shiftRightJamming(Uint128{ub.significand} << 63, std::int64_t{ua.exponent} - ub.exponent);
  const Uint128 sum = ua.negative == ub.negative ? larger + smaller : larger - smaller;
  if (sum == 0) return signedZero(false);
  return roundPackBits(ua.negative, ua.exponent + 1, sum, flags);
}

}  // namespace

Real roundPackReal(bool negative, std::int32_t exponent, std::uint64_t significand,
                   std::uint64_t roundBits, RealFlags& flags) {
  const Uint128 bits = (Uint128{significand} << 64) | roundBits;
  if (bits == 0) return signedZero(negative);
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
  const Uint128 product = Uint128{ua.significand} * ub.significand;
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

  // Long division in two 64-bit steps: the first gives the 64 or 65 leading quotient bits,
  // the second the 64 bits below them, the last remainder the sticky bit.
  const Uint128 numerator = Uint128{ua.significand} << 64;
  const Uint128 leading = numerator / ub.significand;
  const Uint128 remainder = numerator % ub.significand;
  const Uint128 nextNumerator = remainder << 64;
  const auto following = static_cast<std::uint64_t>(nextNumerator / ub.significand);
  const bool sticky = nextNumerator % ub.significand != 0;
  const std::int32_t exponent = ua.exponent - ub.exponent;
  if ((leading >> 64) != 0) {
    const Uint128 bits = (leading << 63) | (following >> 1) | ((following & 1) | sticky);
    return roundPackBits(negative, exponent, bits, flags);
  }
  const Uint128 bits = (leading << 64) | following | (sticky ? 1 : 0);
  return roundPackBits(negative, exponent - 1, bits, flags);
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
  const Rounded rounded =
      roundToFormat(u.exponent, Uint128{u.significand} << 64, doubleFormat, flags);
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
  const Uint128 fixed = (Uint128{u.significand} << 64) >> (63 - u.exponent);
  Uint128 magnitude = fixed >> 64;
  const Uint128 fraction = fixed & ~std::uint64_t{0};
  if (roundsUp(magnitude, fraction, Uint128{1} << 63)) ++magnitude;
  const Uint128 limit = u.negative ? 32768 : 32767;
  if (magnitude > limit) {
    flags |= realInvalid;
    return integerIndefinite;
  }
  if (fraction != 0) flags |= realInexact;
  const auto low = static_cast<std::uint16_t>(magnitude);
  return static_cast<std::int16_t>(u.negative ? static_cast<std::uint16_t>(0u - low) : low);
}

}  // namespace korvante
