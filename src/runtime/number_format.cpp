#include "runtime/number_format.h"

#include <algorithm>
#include <cstdint>

namespace korvante {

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

  // Round to the last decimal place; a number whose first digit lies below the place after
  // that one rounds to zero.
  const std::int64_t digitsBeforePoint =
      static_cast<std::int64_t>(digitString.digits.size()) + digitString.exponent;
  const std::int64_t keep = digitsBeforePoint + places;
  const std::int64_t available = static_cast<std::int64_t>(digitString.digits.size());
  const DigitString rounded =
      keep < 0 ? DigitString{}
               : roundDigits(digitString, static_cast<int>(std::min(keep, available)));
  const std::string& digits = rounded.digits;
  const std::int64_t count = static_cast<std::int64_t>(digits.size());
  const std::int64_t before = isZero(rounded) ? 0 : count + rounded.exponent;
  const bool minus = rounded.sign == '-';

  const std::int64_t need = std::max<std::int64_t>(before, 0) + (minus ? 1 : 0);
  std::string text;
  bool leadingZero = false;
  if (need <= positions) {
    std::int64_t blanks = positions - need;
    if (need < positions && before <= 0) {
      --blanks;
      leadingZero = true;
    }
    text.append(static_cast<std::size_t>(blanks), ' ');
  } else {
    // The field grows by what it lacks.
    text.push_back('%');
  }
  if (minus) text.push_back('-');
  if (leadingZero) text.push_back('0');
  for (std::int64_t i = 0; i < before; ++i) {
    text.push_back(i < count ? digits[static_cast<std::size_t>(i)] : '0');
  }
  if (field.hasPoint) {
    text.push_back('.');
    std::int64_t written = 0;
    if (before < 0) {
      written = std::min(-before, places);
      text.append(static_cast<std::size_t>(written), '0');
    }
    for (std::int64_t i = std::max<std::int64_t>(before, 0); i < count && written < places;
         ++i, ++written) {
      text.push_back(digits[static_cast<std::size_t>(i)]);
    }
    text.append(static_cast<std::size_t>(places - written), '0');
  }
  return text;
}

}  // namespace korvante
