/*
 * Exercises takeLeft, takeRight and takeMiddle through one table of calls, each with either a
 * result text or an expected error. Errors arrive as a thrown RunTimeErrorSignal, whose number and
 * location are both compared. A separate test changes a returned text to show that the argument is
 * not affected.
 */
#include "runtime/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/run_time.h"
#include "support/fake_platform.h"

namespace korvante {
namespace {

constexpr CallSite site{0x0123};
// The offset must equal the one in `site`, since a raised error is expected to carry the position
// of the call that caused it.
constexpr ErrorLocation siteLocation{programSegment, 0x0123};

enum class Cut { Left, Right, Middle };

struct CutCase {
  Cut cut;
  std::string text;
  std::int16_t first;  // n, or start for takeMiddle
  // Read for takeMiddle alone; the other rows hold 0 as filler.
  std::int16_t length;
  std::optional<std::string> expected;  // none: "Illegal function call"
};

// The enum value indexes `names`, so the names must stay in the order of Cut. A middle row reads
// like takeMiddle("abc", 2, 5).
std::string describe(const CutCase& c) {
  const char* names[] = {"takeLeft", "takeRight", "takeMiddle"};
  return std::string(names[static_cast<int>(c.cut)]) + "(\"" + c.text + "\", " +
         std::to_string(c.first) + (c.cut == Cut::Middle ? ", " + std::to_string(c.length) : "") +
         ")";
}

Text apply(RunTime& rt, const CutCase& c) {
  switch (c.cut) {
    case Cut::Left:
      return takeLeft(rt, site, c.text, c.first);
    case Cut::Right:
      return takeRight(rt, site, c.text, c.first);
    // Middle leaves the switch so that the last return serves it and every path returns a value.
    case Cut::Middle:
      break;
  }
  return takeMiddle(rt, site, c.text, c.first, c.length);
}

TEST(TextCuts, ResultsAndIllegalCalls) {
  // The length is given because the literal starts with NUL; without it the string would be empty.
  const std::string bytes("\0\x01\xDC\xFF z", 6);
  // Starts count from 1, so takeMiddle("abcdef", 2, 3) gives "bcd". Counts beyond the text are cut
  // to what is there, and a start past the end gives an empty text. A negative count fails even on
  // an empty text, as does a start below 1.
  const std::vector<CutCase> cases = {
      {Cut::Left, "abc", 0, 0, ""},
      {Cut::Left, "abc", 2, 0, "ab"},
      {Cut::Left, "abc", 3, 0, "abc"},
      {Cut::Left, "abc", 5, 0, "abc"},
      {Cut::Left, "abc", 32767, 0, "abc"},
      {Cut::Left, "", 1, 0, ""},
      {Cut::Left, "abc", -1, 0, std::nullopt},
      {Cut::Left, "abc", -32768, 0, std::nullopt},
      {Cut::Left, "", -1, 0, std::nullopt},
      {Cut::Right, "abc", 0, 0, ""},
      {Cut::Right, "abc", 2, 0, "bc"},
      {Cut::Right, "abc", 5, 0, "abc"},
      {Cut::Right, "abc", 32767, 0, "abc"},
      {Cut::Right, "", 3, 0, ""},
      {Cut::Right, "abc", -1, 0, std::nullopt},
      {Cut::Middle, "abc", 2, 5, "bc"},
      {Cut::Middle, "abc", 4, 1, ""},
      {Cut::Middle, "abc", 2, 0, ""},
      {Cut::Middle, "abc", 1, 2, "ab"},
      {Cut::Middle, "abc", 3, 1, "c"},
      {Cut::Middle, "abc", 32767, 32767, ""},
      {Cut::Middle, "abcdef", 2, 3, "bcd"},
      {Cut::Middle, "", 1, 1, ""},
      {Cut::Middle, "abc", 0, 1, std::nullopt},
      {Cut::Middle, "abc", -32768, 1, std::nullopt},
      {Cut::Middle, "abc", 1, -1, std::nullopt},
      // A negative length fails even where the start is also wrong.
      {Cut::Middle, "abc", 0, -1, std::nullopt},
      // Every byte is an ordinary character: NUL and high bytes are counted and kept.
      {Cut::Left, bytes, 3, 0, std::string("\0\x01\xDC", 3)},
      {Cut::Right, bytes, 4, 0, std::string("\xDC\xFF z", 4)},
      {Cut::Middle, bytes, 1, 6, bytes},
      {Cut::Middle, bytes, 2, 2, std::string("\x01\xDC", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c));
    // A new platform and run time for each row keep an error raised in one from affecting the
    // next.
    testing::FakePlatform platform;
    RunTime rt(platform);
    try {
      const Text result = apply(rt, c);
      // A failed ASSERT returns from the whole test, so later rows do not run; a failed EXPECT
      // lets them go on.
      ASSERT_TRUE(c.expected.has_value()) << "no error raised";
      EXPECT_EQ(result, *c.expected);
    } catch (const RunTimeErrorSignal& error) {
      ASSERT_FALSE(c.expected.has_value()) << "raised " << int{error.number};
      EXPECT_EQ(error.number, numberOf(ErrorNumber::IllegalFunctionCall));
      EXPECT_EQ(error.location, siteLocation);
    }
  }
}

// The last four characters are "2024", and overwriting the first gives "X024". If the result
// shared storage with the argument, the argument would end in "X024" too.
TEST(TextCuts, ResultIsANewTextAndTheArgumentStaysAsItWas) {
  testing::FakePlatform platform;
  RunTime rt(platform);
  std::string argument = "03-05-2024";
  Text year = takeRight(rt, site, argument, 4);
  year[0] = 'X';
  EXPECT_EQ(argument, "03-05-2024");
  EXPECT_EQ(year, "X024");
}

}  // namespace
}  // namespace korvante
