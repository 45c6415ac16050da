// The layout of a number in a '#'-field: blanks, sign, leading zero, digits, decimal places.
#pragma once

#include <string>

#include "runtime/digit_string.h"

namespace korvante {

// A field of a template: `integerPositions` '#' before the point, `decimalPlaces` after it.
struct NumericField {
  int integerPositions = 0;
  bool hasPoint = false;
  int decimalPlaces = 0;  // 0 without a point
  friend bool operator==(const NumericField&, const NumericField&) = default;
};

inline constexpr int maxFieldWidth = 24;

// The characters the field takes in the template.
int fieldWidth(const NumericField& field);

// The number rounded to the field's decimal places and right-aligned in its positions before
// the point; a negative number keeps its '-' also where it rounds to zero ("-0.0" in "##.#").
// A number that needs more positions than the field has is written in full after a '%',
// however many it lacks. An infinity or a NaN is written as "%INF", "%-INF" or "%NAN".
std::string formatNumber(const NumericField& field, const DigitString& digitString);

}  // namespace korvante
