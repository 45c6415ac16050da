// The digit strings and the '#'-field layout on arbitrary numbers and fields: realToDigits
// against the C library's decimal conversion, roundDigits against a rounding done on the
// decimal text itself, and formatNumber against a layout built from that rounded text. A
// number that fits its field fills exactly the field's width; one that does not starts with
// '%'.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_check.h"
#include "runtime/digit_string.h"
#include "runtime/number_format.h"

namespace korvante::fuzzing {
namespace {

std::string describe(const DigitString& d) {
  return std::string(1, d.sign) + d.digits + "e" + std::to_string(d.exponent) +
         (d.kind == DigitString::Kind::Finite ? "" : " (not finite)");
}

// The value zero in its one form.
DigitString zeroDigits() {
  return DigitString{' ', "0", 0, DigitString::Kind::Finite};
}

// Moves trailing zeros into the exponent; no digit left, or only zeros, is the value zero.
DigitString normalised(char sign, std::string digits, std::int32_t exponent) {
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  if (zero) return zeroDigits();
  digits.erase(0, digits.find_first_not_of('0'));
  return DigitString{sign, digits, exponent, DigitString::Kind::Finite};
}

// Adds one to a string of decimal digits ("" counts as 0).
std::string incremented(std::string digits) {
  std::size_t i = digits.size();
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i == 0) return "1" + digits;
  ++digits[i - 1];
  return digits;
}

// Half-up rounding to `keep` significant digits, on the digit text: the kept digits plus one
// when the first dropped digit is 5 or more.
DigitString modelRoundDigits(const DigitString& d, int keep) {
  const auto count = static_cast<int>(d.digits.size());
  if (keep < 0 || keep >= count) return normalised(d.sign, d.digits, d.exponent);
  std::string kept = d.digits.substr(0, static_cast<std::size_t>(keep));
  if (d.digits[static_cast<std::size_t>(keep)] >= '5') kept = incremented(kept);
  return normalised(d.sign, kept, d.exponent + (count - keep));
}

// The 16 significant digits of a finite double, correctly rounded by printf.
DigitString modelRealToDigits(double value) {
  if (value == 0) return zeroDigits();
  char text[64];
  std::snprintf(text, sizeof text, "%.15e", std::fabs(value));
  const std::string scientific(text);
  const std::size_t e = scientific.find('e');
  const std::string digits = scientific.substr(0, 1) + scientific.substr(2, e - 2);
  const int power = std::stoi(scientific.substr(e + 1));
  return normalised(value < 0 ? '-' : ' ', digits, power - 15);
}

// The layout of a finite number: rounded to the field's decimal places, its integer digits
// right-aligned before the point, '%' and the whole number when they need more room.
std::string modelFormat(const NumericField& field, const DigitString& number) {
  const int decimals = field.hasPoint ? field.decimalPlaces : 0;
  // A number whose first digit lies below the last decimal place, by more than one place,
  // rounds to zero: its first dropped digit, a leading zero, is below 5.
  const int keep = static_cast<int>(number.digits.size()) + number.exponent + decimals;
  const DigitString rounded = keep < 0 ? zeroDigits() : modelRoundDigits(number, keep);
  const bool zero = rounded.digits == "0";
  const int integerDigits = zero ? 0 : static_cast<int>(rounded.digits.size()) + rounded.exponent;
  std::string integerPart;
  std::string fraction;
  if (integerDigits > 0) {
    // Digits beyond the string's end stand for zeros of a positive exponent.
    integerPart = rounded.digits.substr(0, static_cast<std::size_t>(integerDigits));
    integerPart.resize(static_cast<std::size_t>(integerDigits), '0');
    if (static_cast<std::size_t>(integerDigits) < rounded.digits.size()) {
      fraction = rounded.digits.substr(static_cast<std::size_t>(integerDigits));
    }
  } else if (!zero) {
    fraction = std::string(static_cast<std::size_t>(-integerDigits), '0') + rounded.digits;
  }
  fraction.resize(static_cast<std::size_t>(decimals), '0');
  // The sign stands apart from the rounding: a negative number that rounds to zero keeps it.
  const bool negative = number.sign == '-';
  const int need = std::max(integerDigits, 0) + (negative ? 1 : 0);
  std::string text = negative ? "-" : "";
  if (need < field.integerPositions && integerDigits <= 0) text += '0';
  text += integerPart;
  if (field.hasPoint) text += "." + fraction;
  if (need > field.integerPositions) return "%" + text;
  return std::string(static_cast<std::size_t>(fieldWidth(field)) - text.size(), ' ') + text;
}

// Any field of at most the widest width: at least one '#', before or after the point.
NumericField consumeField(FuzzedDataProvider& input) {
  NumericField field;
  field.hasPoint = input.ConsumeBool();
  if (field.hasPoint) {
    field.integerPositions = input.ConsumeIntegralInRange(0, maxFieldWidth - 1);
    const int room = maxFieldWidth - 1 - field.integerPositions;
    field.decimalPlaces = input.ConsumeIntegralInRange(field.integerPositions == 0 ? 1 : 0, room);
    if (field.integerPositions == 0 && field.decimalPlaces == 0) field.decimalPlaces = 1;
  } else {
    field.integerPositions = input.ConsumeIntegralInRange(1, maxFieldWidth);
  }
  return field;
}

// A digit string in its normal form: 1 to 16 digits, no trailing zero.
DigitString consumeDigitString(FuzzedDataProvider& input) {
  const char sign = input.ConsumeBool() ? '-' : ' ';
  const auto count = input.ConsumeIntegralInRange<std::size_t>(1, 16);
  std::string digits;
  for (std::size_t i = 0; i < count; ++i) {
    digits.push_back(static_cast<char>('0' + input.ConsumeIntegralInRange(i == 0 ? 1 : 0, 9)));
  }
  if (digits.back() == '0') digits.back() = '1';
  const auto exponent = input.ConsumeIntegralInRange<std::int32_t>(-400, 400);
  return DigitString{sign, digits, exponent, DigitString::Kind::Finite};
}

void checkLayout(const NumericField& field, const DigitString& number) {
  const std::string actual = formatNumber(field, number);
  if (number.kind != DigitString::Kind::Finite) {
    check(!actual.empty() && actual.front() == '%', "a number that is not finite lacks its '%'",
          "%...", actual);
    return;
  }
  const std::string expected = modelFormat(field, number);
  check(actual == expected, "formatNumber differs from the layout of the rounded digits", expected,
        actual);
  if (actual.front() != '%') {
    check(actual.size() == static_cast<std::size_t>(fieldWidth(field)),
          "a number that fits does not fill the field's width", expected, actual);
  }
}

}  // namespace
}  // namespace korvante::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvante;
  using namespace korvante::fuzzing;
  FuzzedDataProvider input(data, size);
  const NumericField field = consumeField(input);
  switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0: {
      const double value = input.ConsumeFloatingPoint<double>();
      const DigitString digits = realToDigits(value);
      if (std::isfinite(value)) {
        const DigitString expected = modelRealToDigits(value);
        check(digits == expected, "realToDigits differs from printf's 16 digits",
              describe(expected), describe(digits));
      }
      checkLayout(field, digits);
      break;
    }
    case 1: {
      const DigitString digits = consumeDigitString(input);
      const int keep = input.ConsumeIntegralInRange(-3, 20);
      const DigitString expected = modelRoundDigits(digits, keep);
      const DigitString actual = roundDigits(digits, keep);
      check(actual == expected, "roundDigits differs from rounding the digit text",
            describe(expected), describe(actual));
      checkLayout(field, digits);
      break;
    }
    default: {
      const auto value = input.ConsumeIntegral<std::int16_t>();
      const DigitString digits = integerToDigits(value);
      const DigitString expected =
          normalised(value < 0 ? '-' : ' ', std::to_string(std::abs(static_cast<int>(value))), 0);
      check(digits == expected, "integerToDigits is not the exact decimal value",
            describe(expected), describe(digits));
      checkLayout(field, digits);
      break;
    }
  }
  return 0;
}
