// textToNumber on arbitrary bytes. Its only failures are the two run-time errors it may raise,
// located at the caller's site; every value it gives is finite. Plain decimal texts are checked
// against the C library's correctly rounded strtod; blanks inside a decimal number, and
// characters beyond the examined length, must not change what the text reads as.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/call_sites.h"
#include "fuzz_check.h"
#include "runtime/conversions.h"
#include "runtime/run_time.h"
#include "runtime/run_time_error.h"
#include "support/fake_platform.h"

namespace korvante::fuzzing {
namespace {

// The run reads the year of the date text through this call.
constexpr CallSite site = sites::yearToNumber;

// What one conversion gave: a value, or the number of the error it raised.
struct Outcome {
  std::optional<double> value;
  std::uint8_t error = 0;
  friend bool operator==(const Outcome& a, const Outcome& b) {
    if (a.value.has_value() != b.value.has_value()) return false;
    if (!a.value) return a.error == b.error;
    return std::bit_cast<std::uint64_t>(*a.value) == std::bit_cast<std::uint64_t>(*b.value);
  }
};

std::string show(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

Outcome convert(std::string_view text) {
  testing::FakePlatform platform;
  RunTime rt(platform);
  try {
    const double value = textToNumber(rt, site, text);
    check(std::isfinite(value), "textToNumber gave a value that is not finite", {}, show(value));
    return {value, 0};
  } catch (const RunTimeErrorSignal& error) {
    const bool stated = error.number == numberOf(ErrorNumber::Overflow) ||
                        error.number == numberOf(ErrorNumber::TypeMismatch);
    check(stated, "textToNumber raised an error other than Overflow or Type mismatch", {},
          std::to_string(error.number));
    check(error.location == ErrorLocation{programSegment, site.offset},
          "the error is not located at the caller's site",
          formatLocation({programSegment, site.offset}), formatLocation(error.location));
    return {std::nullopt, error.number};
  }
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A text that is nothing but a decimal number: sign, digits with at most one point, and an
// exponent with digits. Gives its order of magnitude (the power of ten of its first non-zero
// digit), or nothing for the value zero; `plain` is false for any other text.
struct DecimalShape {
  bool plain = false;
  bool integerOnly = false;  // sign and digits alone
  std::size_t digitCount = 0;
  std::optional<long> order;
};

DecimalShape shapeOf(std::string_view text) {
  DecimalShape shape;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  long order = 0;
  bool seenNonZero = false;
  bool afterPoint = false;
  long integerDigitsAfterFirst = -1;  // integer digits behind the first non-zero one
  long fractionPosition = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !afterPoint) {
      afterPoint = true;
      continue;
    }
    if (!isDigit(c)) break;
    ++shape.digitCount;
    if (afterPoint) {
      ++fractionPosition;
      if (!seenNonZero && c != '0') {
        seenNonZero = true;
        order = -fractionPosition;
      }
    } else if (seenNonZero) {
      ++integerDigitsAfterFirst;
    } else if (c != '0') {
      seenNonZero = true;
      integerDigitsAfterFirst = 0;
    }
  }
  if (shape.digitCount == 0) return shape;
  if (seenNonZero && integerDigitsAfterFirst >= 0) order = integerDigitsAfterFirst;
  long exponent = 0;
  bool hasExponent = false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    hasExponent = true;
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t first = i;
    for (; i < text.size() && isDigit(text[i]); ++i) {
      if (exponent < 1'000'000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (i == first) return shape;
    if (negative) exponent = -exponent;
  }
  if (i != text.size()) return shape;
  shape.plain = true;
  shape.integerOnly = !afterPoint && !hasExponent;
  if (seenNonZero) shape.order = order + exponent;
  return shape;
}

// The correctly rounded value of a plain decimal text.
double referenceValue(std::string_view text) {
  std::string copy(text);
  for (char& c : copy) {
    if (c == 'd' || c == 'D') c = 'e';
  }
  return std::strtod(copy.c_str(), nullptr);
}

void checkPlainDecimal(std::string_view text, const Outcome& outcome) {
  // Only the first `examinedLength` characters are examined; a longer text reads as those.
  if (text.size() > examinedLength) return;
  const DecimalShape shape = shapeOf(text);
  if (!shape.plain) return;
  const std::string expected = show(referenceValue(text));
  if (!shape.order) {
    check(outcome.value && *outcome.value == 0.0, "a zero does not read as 0", "0",
          outcome.value ? show(*outcome.value) : "an error");
    return;
  }
  if (*shape.order >= 309) {
    check(!outcome.value && outcome.error == numberOf(ErrorNumber::Overflow),
          "a magnitude beyond the doubles does not raise Overflow");
    return;
  }
  if (*shape.order <= -326) {
    check(outcome.value && *outcome.value == 0.0, "a magnitude below the doubles is not 0", "0",
          outcome.value ? show(*outcome.value) : "an error");
    return;
  }
  if (*shape.order < -290 || *shape.order > 290) return;
  check(outcome.value.has_value(), "a decimal number within range raised an error", expected);
  const double reference = referenceValue(text);
  if (shape.integerOnly && shape.digitCount <= 15) {
    check(*outcome.value == reference, "a whole number of up to 15 digits is not exact", expected,
          show(*outcome.value));
    return;
  }
  // 18 digits and a 64-bit significand, then a double: within two units of the last place.
  const double tolerance = 2.0 * std::ldexp(1.0, std::ilogb(reference) - 52);
  check(std::fabs(*outcome.value - reference) <= tolerance,
        "a decimal number is not read to within two units of its last place", expected,
        show(*outcome.value));
}

// Blanks inside a decimal number are ignored, so dropping them changes nothing, as long as no
// radix form or type mark is involved and every character is examined either way.
void checkBlanksIgnored(std::string_view text, const Outcome& outcome) {
  if (text.size() > examinedLength) return;
  std::string stripped;
  bool anyBlank = false;
  for (const char c : text) {
    if (isBlank(c)) {
      anyBlank = true;
      continue;
    }
    if (!isDigit(c) && std::string_view("+-.eEdD").find(c) == std::string_view::npos) return;
    stripped.push_back(c);
  }
  if (!anyBlank) return;
  check(convert(stripped) == outcome, "blanks inside a decimal number changed its value");
}

// Only `examinedLength` characters after the leading blanks are examined: what follows them
// changes nothing. (A radix form counts from behind its prefix, so it is left out.)
void checkExaminedLength(std::string_view text, const Outcome& outcome) {
  const std::size_t start = text.find_first_not_of(" \t\n");
  if (start == std::string_view::npos || text[start] == '&') return;
  const std::size_t examined = start + examinedLength;
  if (text.size() <= examined) return;
  check(convert(text.substr(0, examined)) == outcome,
        "characters beyond the examined length changed the value");
}

}  // namespace
}  // namespace korvante::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvante::fuzzing;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Outcome outcome = convert(text);
  if (!outcome.value && outcome.error == korvante::numberOf(korvante::ErrorNumber::TypeMismatch)) {
    check(text.find_first_of("%&") != std::string_view::npos,
          "Type mismatch without a type mark in the text");
  }
  checkPlainDecimal(text, outcome);
  checkBlanksIgnored(text, outcome);
  checkExaminedLength(text, outcome);
  return 0;
}
