/*
 * Converts integers and doubles to decimal digits with a power of ten, and rounds such digits to a
 * shorter length. The digits read as a whole number, multiplied by ten to the exponent. Both
 * conversions and the rounding strip trailing zeros from finite results, so equal magnitudes end
 * up with the same digits and exponent.
 */
#include "runtime/digit_string.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace korvante {
namespace {

DigitString zero() {
  return DigitString{};
}

// Moves trailing zeros into the exponent; an all-zero string becomes the value zero.
void removeTrailingZeros(DigitString& d) {
  const std::size_t last = d.digits.find_last_not_of('0');
  if (last == std::string::npos) {
    d = zero();
    return;
  }
  d.exponent += static_cast<std::int32_t>(d.digits.size() - (last + 1));
  d.digits.resize(last + 1);
}

}  // namespace

bool isZero(const DigitString& digitString) {
  // An empty digit string also counts as zero.
  return digitString.kind == DigitString::Kind::Finite &&
         digitString.digits.find_first_not_of('0') == std::string::npos;
}

DigitString integerToDigits(std::int16_t value) {
  const std::int32_t magnitude = std::abs(static_cast<std::int32_t>(value));
  DigitString result;
  result.sign = value < 0 ? '-' : ' ';
  result.digits = std::to_string(magnitude);
  removeTrailingZeros(result);
  return result;
}

DigitString realToDigits(double value) {
  DigitString result;
  if (std::isnan(value)) {
    result.kind = DigitString::Kind::NotANumber;
    return result;
  }
  result.sign = value < 0 ? '-' : ' ';
  if (std::isinf(value)) {
    result.kind = DigitString::Kind::Infinity;
    return result;
  }
  // Negative zero compares equal to 0 as well, so its sign is dropped here.
  if (value == 0) return zero();
  // "d.ddddddddddddddde±XXX": the standard library rounds the binary value correctly.
  std::array<char, 32> text{};
  const auto converted = std::to_chars(text.data(), text.data() + text.size(), std::fabs(value),
                                       std::chars_format::scientific, 15);
  const std::string_view scientific(text.data(),
                                    static_cast<std::size_t>(converted.ptr - text.data()));
  const std::size_t e = scientific.find('e');
  result.digits.assign(1, scientific[0]);
  result.digits.append(scientific.substr(2, e - 2));
  int powerOfTen = 0;
  const std::string_view exponentText = scientific.substr(e + 1);
  // std::from_chars accepts a minus sign but not a plus, so the plus is skipped.
  const char* exponentBegin = exponentText.data() + (exponentText.front() == '+' ? 1 : 0);
  std::from_chars(exponentBegin, exponentText.data() + exponentText.size(), powerOfTen);
  // Sixteen digits now read as a whole number, hence the 15: 1.5 becomes 1500000000000000 with
  // exponent -15, then 15 with exponent -1.
  result.exponent = powerOfTen - 15;
  removeTrailingZeros(result);
  return result;
}

DigitString roundDigits(DigitString digitString, int keep) {
  DigitString& d = digitString;
  if (d.kind != DigitString::Kind::Finite) return d;
  const std::size_t count = d.digits.size();
  if (keep < 0 || static_cast<std::size_t>(keep) >= count) {
    removeTrailingZeros(d);
    return d;
  }
  const std::size_t kept = static_cast<std::size_t>(keep);
  // The first dropped digit alone decides, so a half rounds away from zero.
  const bool roundUp = d.digits[kept] >= '5';
  // Each dropped digit raises the exponent by one. Keeping 3 digits of 1996 leaves 199 with
  // exponent 1; the carry then removes both nines and gives 2 with exponent 3, which is 2000.
  d.exponent += static_cast<std::int32_t>(count - kept);
  d.digits.resize(kept);
  if (!roundUp) {
    if (kept == 0) return zero();
    removeTrailingZeros(d);
    return d;
  }
  // The carry: every 9 it passes becomes 0 and, being a trailing zero, leaves the string.
  while (!d.digits.empty() && d.digits.back() == '9') {
    d.digits.pop_back();
    ++d.exponent;
  }
  // Nothing is left when all kept digits were nines or none were kept: 99 cut to one digit becomes
  // 1 with exponent 2.
  if (d.digits.empty()) {
    d.digits.assign(1, '1');
  } else {
    ++d.digits.back();
  }
  removeTrailingZeros(d);
  return d;
}

}  // namespace korvante
