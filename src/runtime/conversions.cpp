#include "runtime/conversions.h"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "runtime/real.h"
#include "runtime/run_time.h"

namespace korvante {
namespace {

// Significant digits after this many are dropped; they still count for the magnitude.
constexpr int keptDigits = 18;
// Exponent digits stop adding to the exponent here. Any non-zero number with an exponent
// this large is far outside the double range, and the power of ten stays well within int32.
constexpr std::int32_t exponentClamp = 100000;
// Digits of at least 1 times 10^309 exceed the largest double whatever the digits are.
constexpr std::int32_t overflowingScale = 309;
// Digits below 10^18 times 10^-362 stay below 10^-344, far under half the smallest
// subnormal double (about 2.5e-324), so they round to zero.
constexpr std::int32_t vanishingScale = -362;

bool isLeadingBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}
// Inside a decimal number a carriage return is ignored as well.
bool isNumberBlank(char c) {
  return isLeadingBlank(c) || c == '\r';
}
bool isDecimalDigit(int c) {
  return c >= '0' && c <= '9';
}

// A non-negative integer of any size, in 32-bit limbs, least significant first, with no
// zero limb at the top (zero has no limbs).
class BigInteger {
 public:
  explicit BigInteger(std::uint64_t value) {
    for (; value != 0; value >>= 32) limbs_.push_back(static_cast<std::uint32_t>(value));
  }

  bool isZero() const { return limbs_.empty(); }

  std::int32_t bitLength() const {
    if (limbs_.empty()) return 0;
    std::int32_t length = static_cast<std::int32_t>(limbs_.size() - 1) * 32;
    for (std::uint32_t top = limbs_.back(); top != 0; top >>= 1) ++length;
    return length;
  }

  void multiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    trim();
  }

  // Precondition: power >= 0.
  void multiplyByPowerOfTen(std::int32_t power) {
    constexpr std::uint32_t tenToTheNinth = 1000000000;
    for (; power >= 9; power -= 9) multiplyBy(tenToTheNinth);
    std::uint32_t rest = 1;
    for (; power > 0; --power) rest *= 10;
    multiplyBy(rest);
  }

  // Precondition: bits >= 0.
  void shiftLeft(std::int32_t bits) {
    if (limbs_.empty()) return;
    const auto wholeLimbs = static_cast<std::size_t>(bits / 32);
    const auto partBits = static_cast<unsigned>(bits % 32);
    if (partBits != 0) {
      std::uint32_t carry = 0;
      for (auto& limb : limbs_) {
        const std::uint32_t next = limb >> (32 - partBits);
        limb = (limb << partBits) | carry;
        carry = next;
      }
      if (carry != 0) limbs_.push_back(carry);
    }
    limbs_.insert(limbs_.begin(), wholeLimbs, 0);
  }

  // Precondition: smaller <= *this.
  void subtract(const BigInteger& smaller) {
    std::uint32_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      const std::uint64_t taken =
          std::uint64_t{i < smaller.limbs_.size() ? smaller.limbs_[i] : 0} + borrow;
      borrow = std::uint64_t{limbs_[i]} < taken ? 1 : 0;
      limbs_[i] = static_cast<std::uint32_t>(limbs_[i] - taken);
    }
    trim();
  }

  friend std::strong_ordering operator<=>(const BigInteger& a, const BigInteger& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() <=> b.limbs_.size();
    for (std::size_t i = a.limbs_.size(); i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] <=> b.limbs_[i];
    }
    return std::strong_ordering::equal;
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  std::vector<std::uint32_t> limbs_;
};

// A positive quotient as binary digits: 2^exponent <= quotient < 2^(exponent + 1); its 64
// leading bits (the first one set), then the next 64 bits with every bit below them ORed
// into the lowest, so that nothing of the exact value is lost for one rounding.
struct BinaryDigits {
  std::int32_t exponent = 0;
  std::uint64_t significand = 0;
  std::uint64_t roundBits = 0;
};

// Precondition: numerator and denominator are both non-zero.
BinaryDigits binaryDigits(BigInteger numerator, BigInteger denominator) {
  // Align the two so that denominator <= numerator < 2 * denominator.
  std::int32_t exponent = numerator.bitLength() - denominator.bitLength();
  if (exponent > 0) {
    denominator.shiftLeft(exponent);
  } else {
    numerator.shiftLeft(-exponent);
  }
  if (numerator < denominator) {
    numerator.shiftLeft(1);
    --exponent;
  }
  // Long division, one quotient bit at a time; the first bit is always 1.
  std::uint64_t words[2] = {0, 0};
  for (int bit = 0; bit < 128; ++bit) {
    std::uint64_t& word = words[bit / 64];
    word <<= 1;
    if (numerator >= denominator) {
      numerator.subtract(denominator);
      word |= 1;
    }
    numerator.shiftLeft(1);
  }
  if (!numerator.isZero()) words[1] |= 1;
  return {exponent, words[0], words[1]};
}

// A decimal number as the scanner read it, before its value is formed.
struct DecimalNumber {
  bool negative = false;
  bool hasDigits = false;
  bool hasPoint = false;
  bool hasExponent = false;
  std::uint64_t digits = 0;  // the first significant digits, at most 18 of them
  std::int32_t scale = 0;    // the power of ten the digits stand for
  char typeMark = '\0';      // '#', '!', '%', '&', or none
};

// The characters of a decimal number with its blanks left out.
class DecimalCursor {
 public:
  explicit DecimalCursor(std::string_view window) : rest_(window) {}
  // The next character that is not a blank, or -1 at the end.
  int peek() {
    while (!rest_.empty() && isNumberBlank(rest_.front())) rest_.remove_prefix(1);
    return rest_.empty() ? -1 : static_cast<unsigned char>(rest_.front());
  }
  void take() { rest_.remove_prefix(1); }

 private:
  std::string_view rest_;
};

DecimalNumber scanDecimal(std::string_view window) {
  DecimalNumber number;
  DecimalCursor cursor(window);
  // Sign.
  int c = cursor.peek();
  if (c == '+' || c == '-') {
    number.negative = c == '-';
    cursor.take();
    c = cursor.peek();
  }
  // Digits with at most one point; a second point ends the number. Zeros before the first
  // significant digit only move the point.
  int significant = 0;
  for (;; cursor.take(), c = cursor.peek()) {
    if (c == '.' && !number.hasPoint) {
      number.hasPoint = true;
      continue;
    }
    if (!isDecimalDigit(c)) break;
    number.hasDigits = true;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (significant == 0 && digit == 0) {
      if (number.hasPoint) --number.scale;
    } else if (significant < keptDigits) {
      number.digits = number.digits * 10 + digit;
      ++significant;
      if (number.hasPoint) --number.scale;
    } else if (!number.hasPoint) {
      ++number.scale;
    }
  }
  // Exponent: an E or D after digits always begins one; without digits it is 0.
  if (number.hasDigits && (c == 'E' || c == 'e' || c == 'D' || c == 'd')) {
    number.hasExponent = true;
    cursor.take();
    c = cursor.peek();
    bool negativeExponent = false;
    if (c == '+' || c == '-') {
      negativeExponent = c == '-';
      cursor.take();
      c = cursor.peek();
    }
    std::int32_t exponent = 0;
    for (; isDecimalDigit(c); cursor.take(), c = cursor.peek()) {
      exponent = std::min(exponent * 10 + (c - '0'), exponentClamp);
    }
    number.scale += negativeExponent ? -exponent : exponent;
  }
  // Type mark; blanks before it are ignored like those inside the number.
  if (c == '#' || c == '!' || c == '%' || c == '&') {
    number.typeMark = static_cast<char>(c);
    cursor.take();
  }
  return number;
}

// The digits times the power of ten, formed exactly, rounded once to a 64-bit significand
// and once more to a double, each to nearest with ties to even.
double decimalValue(RunTime& rt, const DecimalNumber& number) {
  const double zero = number.negative && number.hasDigits ? -0.0 : 0.0;
  if (number.digits == 0 || number.scale < vanishingScale) return zero;
  if (number.scale >= overflowingScale) raiseRunTimeError(rt.callLocation, ErrorNumber::Overflow);
  BigInteger numerator(number.digits);
  BigInteger denominator(1);
  if (number.scale >= 0) {
    numerator.multiplyByPowerOfTen(number.scale);
  } else {
    denominator.multiplyByPowerOfTen(-number.scale);
  }
  const BinaryDigits bits = binaryDigits(numerator, denominator);
  RealFlags flags = 0;
  const Real extended = roundPackReal(number.negative, bits.exponent + realExponentBias,
                                      bits.significand, bits.roundBits, flags);
  const double value = realToDouble(extended, flags);
  if ((flags & realOverflow) != 0) raiseRunTimeError(rt.callLocation, ErrorNumber::Overflow);
  return value;
}

bool isIntegerText(const DecimalNumber& number) {
  return number.hasDigits && !number.hasPoint && !number.hasExponent;
}

// Whether a value lies in the range of `Integer`, so that the type mark of that integer may
// follow it; a NaN lies in no range.
template <typename Integer>
bool inRangeOf(double value) {
  return value >= static_cast<double>(std::numeric_limits<Integer>::min()) &&
         value <= static_cast<double>(std::numeric_limits<Integer>::max());
}

int radixDigit(char c, int radix) {
  int digit = radix;
  if (c >= '0' && c <= '9') digit = c - '0';
  if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
  return digit < radix ? digit : -1;
}

// The integer of a radix form, from the characters after its prefix. Values up to 65,535
// are read as 16-bit and larger ones as 32-bit two's complement. Digits beyond 32 bits push
// the top bits out, so only the last 32 bits count; such a value is read as 32-bit even
// when those bits are small. A sign negates the value so read.
double radixValue(std::string_view window, int radix) {
  bool negative = false;
  if (!window.empty() && (window.front() == '+' || window.front() == '-')) {
    negative = window.front() == '-';
    window.remove_prefix(1);
  }
  std::uint64_t value = 0;
  bool beyond32Bits = false;
  for (const char c : window) {
    const int digit = radixDigit(c, radix);
    if (digit < 0) break;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    if (value > std::numeric_limits<std::uint32_t>::max()) {
      beyond32Bits = true;
      value &= std::numeric_limits<std::uint32_t>::max();
    }
  }
  const std::int64_t reading =
      !beyond32Bits && value <= std::numeric_limits<std::uint16_t>::max()
          ? std::int64_t{static_cast<std::int16_t>(static_cast<std::uint16_t>(value))}
          : std::int64_t{static_cast<std::int32_t>(static_cast<std::uint32_t>(value))};
  return static_cast<double>(negative ? -reading : reading);
}

}  // namespace

double textToNumber(RunTime& rt, CallSite site, std::string_view text) {
  const ServiceCall call(rt.callLocation, site);
  // Skip the leading blanks.
  std::size_t start = 0;
  while (start < text.size() && isLeadingBlank(text[start])) ++start;
  text.remove_prefix(start);

  // Radix form: "&H" hexadecimal, "&O" octal, "&" followed by anything else octal from that
  // character on. Blanks are not skipped in it, so a blank ends it; a type mark after it is
  // left unread like the rest of the text.
  if (!text.empty() && text.front() == '&') {
    text.remove_prefix(1);
    int radix = 8;
    if (!text.empty() && (text.front() == 'H' || text.front() == 'h')) {
      radix = 16;
      text.remove_prefix(1);
    } else if (!text.empty() && (text.front() == 'O' || text.front() == 'o')) {
      text.remove_prefix(1);
    }
    return radixValue(text.substr(0, examinedLength), radix);
  }

  // Decimal form: sign, digits, exponent and type mark.
  const DecimalNumber number = scanDecimal(text.substr(0, examinedLength));
  // A mark that wants an integer is refused on the form before any value is formed.
  const bool integerMark = number.typeMark == '%' || number.typeMark == '&';
  if (integerMark && !isIntegerText(number)) {
    raiseRunTimeError(rt.callLocation, ErrorNumber::TypeMismatch);
  }

  // Build the value, then hold it against the range of an integer mark.
  const double value = decimalValue(rt, number);
  if (number.typeMark == '%' && !inRangeOf<std::int16_t>(value)) {
    raiseRunTimeError(rt.callLocation, ErrorNumber::TypeMismatch);
  }
  if (number.typeMark == '&' && !inRangeOf<std::int32_t>(value)) {
    raiseRunTimeError(rt.callLocation, ErrorNumber::TypeMismatch);
  }
  return value;
}

}  // namespace korvante
