// Reading a number from a text.
#pragma once

#include <cstddef>
#include <string_view>

#include "runtime/error_location.h"

namespace korvante {

struct RunTime;

// At most this many characters of a number are examined, counted after the leading blanks
// (after the prefix of a radix form).
inline constexpr std::size_t examinedLength = 255;

// The number at the start of the text, as a double; 0 when the text holds none.
// Leading spaces, tabs and line feeds are skipped. "&H", "&O" or "&" introduce a
// hexadecimal or octal integer; otherwise a decimal number is read (sign, digits with one
// point, an E or D exponent, blanks inside ignored) and a type mark after it is checked.
// "Overflow" when the magnitude is too large for a double; "Type mismatch" when a "%" or
// "&" mark follows a number that is not an integer of that range.
double textToNumber(RunTime& rt, CallSite site, std::string_view text);

}  // namespace korvante
