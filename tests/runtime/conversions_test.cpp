#include "runtime/conversions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "runtime/run_time.h"
#include "support/fake_platform.h"

namespace korvante {
namespace {

constexpr CallSite site{0x0024};
constexpr ErrorLocation siteLocation{programSegment, 0x0024};

// What a conversion gave: the double's bits, or the error it raised.
struct Outcome {
  std::optional<std::uint64_t> bits;
  std::optional<ErrorNumber> error;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome value(double d) {
  return {std::bit_cast<std::uint64_t>(d), std::nullopt};
}
Outcome bits(std::uint64_t b) {
  return {b, std::nullopt};
}
Outcome fails(ErrorNumber number) {
  return {std::nullopt, number};
}

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  if (outcome.error) return out << "error " << static_cast<int>(*outcome.error);
  return out << std::hexfloat << std::bit_cast<double>(*outcome.bits) << std::defaultfloat << " (0x"
             << std::hex << *outcome.bits << std::dec << ")";
}

// Converts on a fresh run-time and checks that any error is located at the call.
Outcome convert(std::string_view text) {
  testing::FakePlatform platform;
  RunTime rt(platform);
  try {
    return value(textToNumber(rt, site, text));
  } catch (const RunTimeErrorSignal& signal) {
    EXPECT_EQ(signal.location, siteLocation) << "for \"" << text << "\"";
    return fails(static_cast<ErrorNumber>(signal.number));
  }
}

struct Case {
  std::string text;
  Outcome expected;
};

void checkAll(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(convert(c.text), c.expected) << "for \"" << c.text << "\"";
}

const Outcome overflow = fails(ErrorNumber::Overflow);
const Outcome typeMismatch = fails(ErrorNumber::TypeMismatch);

TEST(TextToNumber, DecimalForm) {
  checkAll({
      {"", value(0)},
      {"  7", value(7)},
      {"\t\n 7", value(7)},
      {"03", value(3)},
      {"1 2", value(12)},
      {"1\t2\n3\r4", value(1234)},
      {"\r7", value(7)},
      {" - 1 . 5 e 1", value(-15)},
      {"-5", value(-5)},
      {"+5", value(5)},
      {"--5", value(0)},
      {"1.5E2", value(150)},
      {"1.5e+2", value(150)},
      {"150E-2", value(1.5)},
      {"2d1", value(20)},
      {"2D-1", value(0.2)},
      {"12abc", value(12)},
      {"1.2.3", value(1.2)},
      {".5", value(0.5)},
      {"5.", value(5)},
      {"1e", value(1)},
      {"1e+", value(1)},
      {"1ee5", value(1)},
      {"1e5.5", value(100000)},
      {"abc", value(0)},
      {".", value(0)},
      {"-", value(0)},
      {"e5", value(0)},
      {"0.000123", value(0.000123)},
      {"000000000000000000000000000000123", value(123)},
      {"0e999999", value(0)},
      {"-0", value(-0.0)},
      {"0.1", value(0.1)},
      {"123456789012345", value(123456789012345.0)},
      {"-999999999999999", value(-999999999999999.0)},
      {"9007199254740993", value(9007199254740992.0)},  // a tie at 2^53: even goes down
      {"1E400", overflow},
      {"-1E400", overflow},
      {"1E-400", value(0)},
      {"-1E-400", value(-0.0)},
      // The exponent is clamped, not wrapped and not counted out digit by digit.
      {"1e99999999999", overflow},
      {"1e-99999999999", value(0)},
      {"1e4294967296", overflow},
      {"0.0000000001e4294967306", overflow},
  });
}

TEST(TextToNumber, TypeMarks) {
  checkAll({
      {"7%", value(7)},
      {"7 %", value(7)},
      {"-32768%", value(-32768)},
      {"32767%", value(32767)},
      {"32768%", typeMismatch},
      {"-32769%", typeMismatch},
      {"40000%", typeMismatch},
      {"1.5%", typeMismatch},
      {"1.%", typeMismatch},
      {"1e2%", typeMismatch},
      {"1d%", typeMismatch},
      {"%", typeMismatch},
      {"-%", typeMismatch},
      // Without digits an E begins no exponent: it ends the number, and the mark after it is
      // never reached.
      {"e5%", value(0)},
      {"-D%", value(0)},
      {"99999999999999999999999%", typeMismatch},
      // The form is refused before the value is formed, so no overflow is seen.
      {"1e400%", typeMismatch},
      {"40000&", value(40000)},
      {"2147483647&", value(2147483647.0)},
      {"-2147483648&", value(-2147483648.0)},
      {"2147483648&", typeMismatch},
      {"-2147483649&", typeMismatch},
      {"1.5&", typeMismatch},
      {"-&H10", typeMismatch},
      {"1.5#", value(1.5)},
      {"1.5!", value(1.5)},
      {"#", value(0)},
      {"1e400#", overflow},
      // Only one mark is read; what follows is ignored.
      {"7%%", value(7)},
      {"7#%", value(7)},
  });
}

TEST(TextToNumber, RadixForms) {
  checkAll({
      {"&HFF", value(255)},
      {"&hff", value(255)},
      {"&HfF", value(255)},
      {"  &H10", value(16)},
      {"&HFFFF", value(-1)},
      {"&H8000", value(-32768)},
      {"&H7FFF", value(32767)},
      {"&H10000", value(65536)},
      {"&HFFFFFFFF", value(-1)},
      {"&H80000000", value(-2147483648.0)},
      {"&H7FFFFFFF", value(2147483647.0)},
      {"&O17", value(15)},
      {"&o17", value(15)},
      {"&17", value(15)},
      {"&177777", value(-1)},
      {"&O37777777777", value(-1)},
      {"&18", value(1)},
      {"&8", value(0)},
      {"&H", value(0)},
      {"&", value(0)},
      {"&O", value(0)},
      {"&HG", value(0)},
      {"&H-1", value(-1)},
      {"&H+1F", value(31)},
      {"&-17", value(-15)},
      {"&H-FFFF", value(1)},
      {"&H-8000", value(32768)},
      {"&H-0", value(0)},
      {"&H--1", value(0)},
      // Blanks are not skipped in a radix form: a blank ends it.
      {"&H1 2", value(1)},
      {"&H 12", value(0)},
      {"& 17", value(0)},
      {"&H1\r2", value(1)},
      // A carriage return is not a leading blank, so the ampersand after it starts no radix
      // form: it is a type mark after a number without digits.
      {"\r&H10", typeMismatch},
      // A type mark after a radix form is not read.
      {"&H10%", value(16)},
      {"&H8000&", value(-32768)},
      // Beyond 32 bits the top bits are pushed out; the last 32 bits are read as 32-bit.
      {"&H123456789", value(0x23456789)},
      {"&H1FFFFFFFF", value(-1)},
      {"&H10000FFFF", value(65535)},
      {"&H100000000", value(0)},
      {"&HFFFFFFFFFFFFFFFFFFFF", value(-1)},
  });
}

TEST(TextToNumber, MagnitudesAtTheEdgesOfTheDoubleRange) {
  checkAll({
      // The largest double, and the 18-digit texts on either side of 2^1024 - 2^970 (the
      // halfway point to 2^1024, 1.7976931348623158079e308): below it the value rounds to the
      // largest double, at or above it to infinity.
      {"1.7976931348623157e308", bits(0x7FEFFFFFFFFFFFFF)},
      {"-1.7976931348623157e308", bits(0xFFEFFFFFFFFFFFFF)},
      {"1.7976931348623158e308", bits(0x7FEFFFFFFFFFFFFF)},
      {"179769313486231580e291", bits(0x7FEFFFFFFFFFFFFF)},
      {"179769313486231581e291", overflow},
      {"-179769313486231581e291", overflow},
      {"1.8e308", overflow},
      // Above the halfway point, but only 18 digits count, and they lie below it.
      {"1.7976931348623158079372897140530341508e308", bits(0x7FEFFFFFFFFFFFFF)},
      // The smallest normal double and the largest subnormal one.
      {"2.2250738585072014e-308", bits(0x0010000000000000)},
      {"2.2250738585072009e-308", bits(0x000FFFFFFFFFFFFF)},
      // The smallest subnormal, 2^-1074; around 2^-1075, halfway between it and 0 (about
      // 2.4703282292062327209e-324), the texts just below give 0 and just above give 2^-1074.
      {"4.9406564584124654e-324", bits(0x0000000000000001)},
      {"2.4703282292062328e-324", bits(0x0000000000000001)},
      {"2.47032822920623273e-324", bits(0x0000000000000001)},
      {"2.47032822920623272e-324", bits(0x0000000000000000)},
      {"2.4703282292062327e-324", bits(0x0000000000000000)},
      {"-2.4703282292062327e-324", bits(0x8000000000000000)},
      // Around 3 * 2^-1075 (about 7.4109846876186981626e-324), halfway between 2^-1074 and
      // 2^-1073: below it stays odd, above it goes up to the even 2^-1073.
      {"7.4109846876186981e-324", bits(0x0000000000000001)},
      {"7.4109846876186982e-324", bits(0x0000000000000002)},
      {"1e-330", bits(0x0000000000000000)},
  });
}

TEST(TextToNumber, RoundsToSixtyFourBitsBeforeTheDouble) {
  // 6859216942702628700000 is 0x173D6C1DBB2FB17FF60 (73 bits). Its neighbouring doubles are
  // 0x173D6C1DBB2FB1 and 0x173D6C1DBB2FB2 times 2^20, halfway between them lies
  // 6859216942702628700160, 160 above the value. A 64-bit significand has units of 2^9 = 512
  // here, so the first rounding moves the value up onto the halfway point (160 < 256), and
  // the second goes to the even neighbour 0x...FB2; one rounding straight to a double would
  // have given the nearer 0x...FB1.
  checkAll({
      {"6859216942702628700000", bits(0x44773D6C1DBB2FB2)},
      {"68592169427026287E5", bits(0x44773D6C1DBB2FB2)},
      // The same from above: 54831656712348498e13 lies just over a halfway point, the first
      // rounding brings it down onto it and the even neighbour is the lower one.
      {"54831656712348498e13", bits(0x461BAED355E103E8)},
  });
}

TEST(TextToNumber, DigitsAfterTheEighteenthAreDroppedButCount) {
  checkAll({
      // 1 + 1.12e-16 lies above 1 + 2^-53 (about 1 + 1.1102e-16, halfway to the next
      // double) and would round up, but its 19th digit is dropped, and 1.00000000000000011
      // lies below the halfway point.
      {"1.000000000000000112", bits(0x3FF0000000000000)},
      {"1.0000000000000001111", bits(0x3FF0000000000000)},
      {"1.00000000000000011", bits(0x3FF0000000000000)},
      // Dropped digits still move the point: the value is 123456789012345678e4.
      {"1234567890123456789012", convert("123456789012345678e4")},
      {"1234567890123456789999", convert("123456789012345678e4")},
      {"12345678901234567899.9e-2", convert("123456789012345678")},
      // Leading zeros are not significant digits, after the point either.
      {"0.000000000000000000001234567890123456789", convert("123456789012345678e-38")},
  });
  EXPECT_EQ(convert("1234567890123456789012"), bits(0x4450BB448EC2F608));
}

TEST(TextToNumber, ExaminesAtMost255CharactersAfterTheLeadingBlanks) {
  const std::string ones254(254, '1');
  checkAll({
      {std::string(300, ' ') + "7", value(7)},
      {std::string(300, ' ') + "1" + std::string(254, '0'), convert("1e254")},
      {"1" + std::string(255, '0'), convert("1e254")},
      {"1" + std::string(253, ' ') + "2", value(12)},
      {"1" + std::string(254, ' ') + "2", value(1)},
      {"1.5" + std::string(251, ' ') + "%", typeMismatch},
      {"1.5" + std::string(252, ' ') + "%", value(1.5)},
      {"1" + std::string(252, '0') + "e2", convert("1e254")},
      {"1" + std::string(253, '0') + "e2", convert("1e253")},
      // In a radix form the count starts after the prefix.
      {"&H" + std::string(254, '0') + "F", value(15)},
      {"&H" + std::string(255, '0') + "F", value(0)},
      {"&" + std::string(254, '0') + "7", value(7)},
      {"&" + std::string(255, '0') + "7", value(0)},
      {"&H-" + std::string(253, '0') + "F", value(-15)},
      {"&H-" + std::string(254, '0') + "F", value(0)},
  });
}

TEST(TextToNumber, EveryByteIsACharacter) {
  checkAll({
      {std::string("12\0"
                   "34",
                   5),
       value(12)},
      {std::string("\0"
                   "7",
                   2),
       value(0)},
      {std::string("&H1\0"
                   "F",
                   5),
       value(1)},
      {std::string("7\0%", 3), value(7)},
      {"7\xFF", value(7)},
      {"\xE9"
       "5",
       value(0)},
      {"1\xA0"
       "2",
       value(1)},
      {"\xFF%", value(0)},
      {"\x0B"
       "7",
       value(0)},  // a vertical tab is no blank
      {"\x0C"
       "7",
       value(0)},
  });
}

// The x87's extended type rounds a decimal once to 64 bits (strtold rounds correctly), and
// the store to a double rounds again: the same two roundings, in hardware. With at most 18
// significant digits no digit is dropped, so the results must agree bit for bit.
TEST(TextToNumber, AgreesWithTheHardwareExtendedFormat) {
  if constexpr (std::numeric_limits<long double>::digits != 64) {
    GTEST_SKIP() << "long double is not the 80-bit extended format on this machine";
  } else {
    std::mt19937_64 random(20240315);
    auto below = [&](std::uint64_t n) { return random() % n; };
    for (int i = 0; i < 20000; ++i) {
      const auto digitCount = 1 + static_cast<int>(below(18));
      std::string digits;
      for (int d = 0; d < digitCount; ++d) digits.push_back(static_cast<char>('0' + below(10)));
      const auto point =
          static_cast<std::size_t>(below(static_cast<std::uint64_t>(digitCount) + 1));
      std::string mantissa = digits.substr(0, point) + "." + digits.substr(point);
      // Exponents all over the range, and often near its ends.
      std::int64_t exponent = 0;
      switch (below(3)) {
        case 0:
          exponent = static_cast<std::int64_t>(below(700)) - 360;
          break;
        case 1:
          exponent = static_cast<std::int64_t>(below(40)) + 285;
          break;
        default:
          exponent = -static_cast<std::int64_t>(below(45)) - 305;
          break;
      }
      const std::string sign = below(2) == 0 ? "" : "-";
      const std::string oracleText = sign + mantissa + "e" + std::to_string(exponent);
      const std::string ourText =
          sign + mantissa + (below(2) == 0 ? "E" : "d") + std::to_string(exponent);
      const auto expected = static_cast<double>(std::strtold(oracleText.c_str(), nullptr));
      const Outcome wanted = std::isinf(expected) ? overflow : value(expected);
      ASSERT_EQ(convert(ourText), wanted) << "for \"" << ourText << "\"";
    }
  }
}

}  // namespace
}  // namespace korvante
