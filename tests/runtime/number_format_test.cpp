#include "runtime/number_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "runtime/digit_string.h"

namespace korvante {
namespace {

constexpr NumericField fourPositions{4, false, 0};   // "####"
constexpr NumericField oneDecimalPlace{2, true, 1};  // "##.#"

TEST(FormatNumber, IntegersInFourPositions) {
  struct Case {
    std::int16_t value;
    std::string expected;
  };
  const std::vector<Case> cases{
      {0, "   0"},       {5, "   5"},  {100, " 100"},  {1234, "1234"},    {12345, "%12345"},
      {32767, "%32767"}, {-5, "  -5"}, {-123, "-123"}, {-1234, "%-1234"}, {-32768, "%-32768"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatNumber(fourPositions, integerToDigits(c.value)), c.expected) << c.value;
  }
}

TEST(FormatNumber, RealsWithOneDecimalPlace) {
  struct Case {
    double value;
    std::string expected;
  };
  const std::vector<Case> cases{
      {0.0, " 0.0"},     {0.04, " 0.0"},     {0.05, " 0.1"},       {0.5, " 0.5"},
      {7.0, " 7.0"},     {9.95, " 9.9"},     {9.96, "10.0"},       {12.25, "12.3"},
      {12.35, "12.4"},   {49.05, "49.1"},    {67.85, "67.8"},      {99.94, "99.9"},
      {99.95, "%100.0"}, {123.45, "%123.5"}, {1234.56, "%1234.6"}, {-0.5, "-0.5"},
      {-5.0, "-5.0"},    {-12.25, "%-12.3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatNumber(oneDecimalPlace, realToDigits(c.value)), c.expected) << c.value;
  }
}

TEST(FormatNumber, OtherFieldShapes) {
  struct Case {
    NumericField field;
    double value;
    std::string expected;
  };
  const std::vector<Case> cases{
      // No position before the point leaves no room for a leading zero.
      {{0, true, 1}, 0.5, ".5"},
      {{0, true, 2}, 0.004, ".00"},
      {{0, true, 1}, 5.0, "%5.0"},
      {{1, true, 0}, 12.5, "%13."},
      {{3, true, 0}, 12.5, " 13."},
      {{2, true, 2}, 5.0, " 5.00"},
      {{3, true, 3}, 0.0625, "  0.063"},
      {{2, true, 3}, -0.0625, "-0.063"},
      // 1.005 is 1.00499999999999989...: its 16 digits are 1005, which round up.
      {{3, true, 2}, 1.005, "  1.01"},
      {{5, false, 0}, 1200.0, " 1200"},
      {{1, false, 0}, 0.4, "0"},
      {{1, false, 0}, 0.5, "1"},
      {{2, false, 0}, -0.5, "-1"},
      // Far below the last place the number is zero, not a misplaced digit.
      {{2, true, 1}, 0.004, " 0.0"},
      {{2, true, 1}, 1e-300, " 0.0"},
      // A negative number that rounds to zero keeps its sign, which takes a position of its
      // own; the leading zero follows it only where a position is left for it.
      {{2, true, 1}, -0.04, "-0.0"},
      {{2, true, 1}, -0.004, "-0.0"},
      {{2, true, 1}, -1e-300, "-0.0"},
      {{4, false, 0}, -0.4, "  -0"},
      {{1, false, 0}, -0.4, "-"},
      {{1, false, 0}, -1e-300, "-"},
      {{0, true, 1}, -0.04, "%-.0"},
      // Negative zero is zero.
      {{2, true, 1}, -0.0, " 0.0"},
      {{4, false, 0}, -0.0, "   0"},
      {{2, true, 2}, 0.005, " 0.01"},
      {{2, true, 2}, 0.004999, " 0.00"},
      // More than four positions too many still gives the whole number after '%'.
      {{1, false, 0}, -32768.0, "%-32768"},
      {{2, true, 1}, 1e20, "%100000000000000000000.0"},
      {{2, true, 1}, 123456789012345.25, "%123456789012345.2"},
      {{20, true, 3}, 0.1, "                   0.100"},
      // The 16 digits of 1e23 are 9999999999999999, continued with zeros.
      {{24, false, 0}, 1e23, " 99999999999999990000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatNumber(c.field, realToDigits(c.value)), c.expected)
        << c.value << " in " << c.field.integerPositions << "." << c.field.decimalPlaces;
  }
}

TEST(FormatNumber, HugeNumberIsWrittenInFull) {
  const std::string expected = "%1" + std::string(300, '0') + ".0";
  EXPECT_EQ(formatNumber(oneDecimalPlace, realToDigits(1e300)), expected);
}

TEST(FormatNumber, InfinityAndNanStartWithPercent) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(formatNumber(oneDecimalPlace, realToDigits(inf)), "%INF");
  EXPECT_EQ(formatNumber(fourPositions, realToDigits(-inf)), "%-INF");
  EXPECT_EQ(formatNumber(oneDecimalPlace, realToDigits(std::numeric_limits<double>::quiet_NaN())),
            "%NAN");
}

TEST(FieldWidth, PositionsPointAndPlaces) {
  EXPECT_EQ(fieldWidth(fourPositions), 4);
  EXPECT_EQ(fieldWidth(oneDecimalPlace), 4);
  EXPECT_EQ(fieldWidth({0, true, 0}), 1);
  EXPECT_EQ(fieldWidth({22, true, 1}), 24);
}

}  // namespace
}  // namespace korvante
