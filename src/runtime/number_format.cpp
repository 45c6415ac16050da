#include "runtime/number_format.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace korvante {
namespace {

// Counted in 64 bits: a digit string's exponent may lie anywhere in the 32-bit range.
std::int64_t digitCount(const DigitString& number) {
  return static_cast<std::int64_t>(number.digits.size());
}

// How many of the number's digits stand before the point: none for zero, and fewer than none
// for a number whose first digit lies behind the point.
std::int64_t digitsBeforePoint(const DigitString& number) {
  return isZero(number) ? 0 : digitCount(number) + number.exponent;
}

// The number rounded half up to `places` decimal places. A number whose first digit lies
// more than one place below the last decimal place rounds to zero: its first dropped digit,
// a leading zero, is below 5.
DigitString roundToPlaces(const DigitString& number, std::int64_t places) {
  const std::int64_t keep = digitCount(number) + number.exponent + places;
  if (keep < 0) return DigitString{};
  return roundDigits(number, static_cast<int>(std::min(keep, digitCount(number))));
}

// The `positions` before the point, right-aligned: blanks, the sign, a leading zero where a
// number below 1 leaves a position spare, then the integer digits, continued with zeros where
// the digit string ends. The sign is the unrounded number's, so a negative number that
// rounds to zero keeps its '-'. A number that needs more positions than the field has
// starts with '%' instead of blanks and takes what it needs.
std::string layOutIntegerPart(const DigitString& rounded, bool negative, std::int64_t positions) {
  const std::int64_t before = digitsBeforePoint(rounded);
  const std::int64_t need = std::max<std::int64_t>(before, 0) + (negative ? 1 : 0);
  const bool leadingZero = need < positions && before <= 0;
  std::string text;
  if (need <= positions) {
    text.append(static_cast<std::size_t>(positions - need - (leadingZero ? 1 : 0)), ' ');
  } else {
    text.push_back('%');
  }
  if (negative) text.push_back('-');
  if (leadingZero) text.push_back('0');
  if (before > 0) {
    const auto integerDigits = static_cast<std::size_t>(before);
    const std::size_t fromString = std::min(integerDigits, rounded.digits.size());
    text.append(rounded.digits, 0, fromString);
    text.append(integerDigits - fromString, '0');
  }
  return text;
}

// The point and `places` decimal places: the zeros between the point and the first digit of
// a number below 1, the digits behind the point, then zeros up to the last place.
std::string layOutFraction(const DigitString& rounded, std::int64_t places) {
  const std::int64_t before = digitsBeforePoint(rounded);
  std::string fraction;
  if (before < 0) fraction.assign(static_cast<std::size_t>(std::min(-before, places)), '0');
  const auto firstFractionDigit = static_cast<std::size_t>(std::max<std::int64_t>(before, 0));
  if (firstFractionDigit < rounded.digits.size()) {
    fraction.append(rounded.digits, firstFractionDigit);
  }
  // The rounding left no digit behind the last place, except the lone digit of zero.
  fraction.resize(static_cast<std::size_t>(places), '0');
  return "." + fraction;
}

}  // namespace

int fieldWidth(const NumericField& field) {
  return field.integerPositions + (field.hasPoint ? 1 + field.decimalPlaces : 0);
}

std::string formatNumber(const NumericField& field, const DigitString& digitString) {
  const bool negative = digitString.sign == '-';
  if (digitString.kind != DigitString::Kind::Finite) {
    if (digitString.kind == DigitString::Kind::NotANumber) return "%NAN";
    return negative ? "%-INF" : "%INF";
  }
  const std::int64_t positions = std::max(field.integerPositions, 0);
  const std::int64_t places = field.hasPoint ? std::max(field.decimalPlaces, 0) : 0;
  const DigitString rounded = roundToPlaces(digitString, places);
  std::string text = layOutIntegerPart(rounded, negative, positions);
  if (field.hasPoint) text += layOutFraction(rounded, places);
  return text;
}

}  // namespace korvante
