/*
 * Checks how numbers become decimal digit strings and how those are rounded. integerToDigits and
 * realToDigits give a sign, digits and a power of ten, and roundDigits shortens such a string.
 * Whole structs are compared, so an equal value spelled differently fails: results carry no
 * trailing zeros, and zero is "0" with exponent 0 and a blank sign.
 */
#include "runtime/digit_string.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace korvante {
namespace {

// The value is the digits, read as a whole number, times ten to the exponent: "4905" with -2 is
// 49.05. Nothing is normalised here, so a case can also pass in untidy input such as "000".
DigitString digits(char sign, std::string text, std::int32_t exponent) {
  return DigitString{sign, std::move(text), exponent, DigitString::Kind::Finite};
}

TEST(IntegerToDigits, ExactDigitsWithTrailingZerosInTheExponent) {
  struct Case {
    std::int16_t value;
    DigitString expected;
  };
  // The magnitude of -32768 does not fit in 16 bits, so it has to be taken in a wider type.
  const std::vector<Case> cases{
      {0, digits(' ', "0", 0)},         {5, digits(' ', "5", 0)},
      {-5, digits('-', "5", 0)},        {1200, digits(' ', "12", 2)},
      {10000, digits(' ', "1", 4)},     {-1, digits('-', "1", 0)},
      {32767, digits(' ', "32767", 0)}, {-32768, digits('-', "32768", 0)},
      {-32760, digits('-', "3276", 1)}, {1234, digits(' ', "1234", 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(integerToDigits(c.value), c.expected) << c.value;
  }
}

TEST(RealToDigits, SixteenSignificantDigitsOfTheDouble) {
  struct Case {
    double value;
    DigitString expected;
  };
  // The exponent belongs to the last digit kept, not the first: the smallest double is about
  // 4.940656458412465e-324, and with fifteen digits after the point that gives -324 - 15 = -339.
  // Negative zero loses its sign.
  const std::vector<Case> cases{
      // 49.049999999999997157829... rounds up at the sixteenth digit.
      {49.05, digits(' ', "4905", -2)},
      // 67.849999999999994315658... keeps its run of 9s.
      {67.85, digits(' ', "6784999999999999", -14)},
      {9.95, digits(' ', "9949999999999999", -15)},
      {12.25, digits(' ', "1225", -2)},
      {-12.25, digits('-', "1225", -2)},
      {37.0 / 3.0, digits(' ', "1233333333333333", -14)},
      {0.0, digits(' ', "0", 0)},
      {-0.0, digits(' ', "0", 0)},
      {7.0, digits(' ', "7", 0)},
      {100.0, digits(' ', "1", 2)},
      {32767.0, digits(' ', "32767", 0)},
      {0.04, digits(' ', "4", -2)},
      {1e300, digits(' ', "1", 300)},
      {std::numeric_limits<double>::max(), digits(' ', "1797693134862316", 293)},
      {std::numeric_limits<double>::denorm_min(), digits(' ', "4940656458412465", -339)},
      // Exactly halfway between two 16-digit values: the even last digit wins.
      {123456789012345.25, digits(' ', "1234567890123452", -1)},
      {123456789012345.75, digits(' ', "1234567890123458", -1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(realToDigits(c.value), c.expected) << c.value;
  }
}

TEST(RealToDigits, InfinitiesAndNanAreMarkedNotWritten) {
  const double inf = std::numeric_limits<double>::infinity();
  // The extra parentheses keep the macro from splitting the braced initialiser at its commas. An
  // infinity keeps its sign, while "0" and exponent 0 merely fill the other fields.
  EXPECT_EQ(realToDigits(inf), (DigitString{' ', "0", 0, DigitString::Kind::Infinity}));
  EXPECT_EQ(realToDigits(-inf), (DigitString{'-', "0", 0, DigitString::Kind::Infinity}));
  EXPECT_EQ(realToDigits(std::numeric_limits<double>::quiet_NaN()),
            (DigitString{' ', "0", 0, DigitString::Kind::NotANumber}));
}

TEST(RoundDigits, HalfUpOnTheDecimalDigits) {
  struct Case {
    DigitString input;
    // Counts digits from the front of the string, not places after the decimal point.
    int keep;
    DigitString expected;
  };
  // Each digit dropped raises the exponent by one: "1225" with -2, keeping 3, loses the 5, rounds
  // 122 up to 123 and ends at -1, so 12.25 becomes 12.3. Ties go up here, unlike the even rule in
  // realToDigits. A result of zero also drops the minus sign.
  const std::vector<Case> cases{
      {digits(' ', "1234", -2), 2, digits(' ', "12", 0)},
      {digits(' ', "1235", -2), 3, digits(' ', "124", -1)},
      {digits(' ', "1225", -2), 3, digits(' ', "123", -1)},
      // Only the first dropped digit counts.
      {digits(' ', "6784999999999999", -14), 3, digits(' ', "678", -1)},
      {digits(' ', "4905", -2), 3, digits(' ', "491", -1)},
      // The carry runs through the 9s, which leave as trailing zeros.
      {digits(' ', "996", -2), 2, digits(' ', "1", 1)},
      {digits(' ', "9999", -3), 3, digits(' ', "1", 1)},
      {digits(' ', "1996", 0), 3, digits(' ', "2", 3)},
      {digits(' ', "1295", -3), 3, digits(' ', "13", -1)},
      // keep 0: one in the place above the first digit, or zero.
      {digits(' ', "5", -2), 0, digits(' ', "1", -1)},
      {digits(' ', "96", -3), 0, digits(' ', "1", -1)},
      {digits(' ', "4", -2), 0, digits(' ', "0", 0)},
      {digits(' ', "49", -2), 0, digits(' ', "0", 0)},
      {digits('-', "4", -2), 0, digits(' ', "0", 0)},
      {digits('-', "5", -2), 0, digits('-', "1", -1)},
      // The sign stands apart: negative values round away from zero.
      {digits('-', "1225", -2), 3, digits('-', "123", -1)},
      // A negative keep, or one not below the digit count, only drops trailing zeros.
      {digits(' ', "12300", 0), -1, digits(' ', "123", 2)},
      {digits(' ', "1235", -2), -5, digits(' ', "1235", -2)},
      {digits(' ', "1230", -1), 4, digits(' ', "123", 0)},
      {digits(' ', "1235", -2), 10, digits(' ', "1235", -2)},
      {digits(' ', "0", 0), 0, digits(' ', "0", 0)},
      {digits('-', "000", 3), 2, digits(' ', "0", 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(roundDigits(c.input, c.keep), c.expected)
        << c.input.sign << c.input.digits << "e" << c.input.exponent << " keep " << c.keep;
  }
}

TEST(RoundDigits, LeavesInfinitiesAndNanAlone) {
  const DigitString inf{'-', "0", 0, DigitString::Kind::Infinity};
  const DigitString nan{' ', "0", 0, DigitString::Kind::NotANumber};
  // The kind has to be looked at before the digits: treated as finite, this "0" would come back as
  // a plain zero without its sign.
  EXPECT_EQ(roundDigits(inf, 0), inf);
  EXPECT_EQ(roundDigits(nan, 3), nan);
  // Both values hold the digits "0", so isZero cannot judge by the digits alone.
  EXPECT_FALSE(isZero(inf));
  EXPECT_FALSE(isZero(nan));
}

}  // namespace
}  // namespace korvante
