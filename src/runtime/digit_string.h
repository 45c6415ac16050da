// Numbers as signed strings of decimal digits with an exponent, the form in which the
// '#'-fields round and lay out a number.
#pragma once

#include <cstdint>
#include <string>

namespace korvante {

// A value of `digits` read as an integer times ten to `exponent`, with `sign` ' ' or '-'.
// The digits carry no trailing zeros; zero is the single digit "0", exponent 0, sign ' '.
// A real that is infinite or not a number cannot be written in digits and is marked as such
// (its digits are then "0" and its exponent 0).
struct DigitString {
  enum class Kind : std::uint8_t { Finite, Infinity, NotANumber };
  char sign = ' ';
  std::string digits = "0";
  std::int32_t exponent = 0;
  Kind kind = Kind::Finite;
  friend bool operator==(const DigitString&, const DigitString&) = default;
};

// Exact: −32768 gives the digits 32768.
DigitString integerToDigits(std::int16_t value);

// The magnitude rounded to the nearest 16 significant decimal digits; a real exactly halfway
// between two such values goes to the one with the even last digit.
DigitString realToDigits(double value);

// Cut to `keep` significant digits, half up on the decimal digits (only the first dropped
// digit counts); a negative `keep`, or one not below the digit count, only removes trailing
// zeros. `keep` 0 gives 1 in the place above the first digit, or zero.
DigitString roundDigits(DigitString digitString, int keep);

bool isZero(const DigitString& digitString);

}  // namespace korvante
