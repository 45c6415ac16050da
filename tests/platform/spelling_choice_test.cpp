/*
 * Offers directory entries one by one to a SpellingChoice and checks the spelling it settles on.
 * An offer returns false once the exact spelling has come; until then a case match can still give
 * way to one earlier in byte order.
 */
#include "platform/spelling_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace korvante {
namespace {

struct ChoiceCase {
  std::string name;
  std::string wanted;
  std::vector<std::string> entries;  // in listing order
  // Empty when no entry matches.
  std::string chosen;
  std::size_t entriesTaken;  // before the choice needs no more
};

TEST(SpellingChoice, ExactElseTheFirstCaseMatchInByteOrder) {
  const std::vector<ChoiceCase> cases = {
      {"no entry matches", "userfile.dat", {"AGESTATS.TXT", "other"}, "", 2},
      {"the exact spelling ends the listing",
       "userfile.dat",
       {"USERFILE.DAT", "userfile.dat", "UserFile.dat"},
       "userfile.dat",
       2},
      {"the first in byte order, whatever the listing order",
       "userfile.dat",
       {"userFILE.dat", "USERFILE.DAT", "UserFile.Dat"},
       "USERFILE.DAT",
       3},
      {"only ASCII letters fold", "\x81ser", {"\x9Aser", "\x81SER"}, "\x81SER", 2},
      {"a longer or shorter name is another name", "user", {"users", "use", "USER"}, "USER", 3},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    SpellingChoice<char> choice(c.wanted);
    std::size_t taken = 0;
    for (const std::string& entry : c.entries) {
      // Counted before the offer, so the entry that ends the listing is included: an exact
      // spelling in second place gives 2.
      ++taken;
      if (!choice.offer(entry)) break;
    }
    EXPECT_EQ(choice.chosen(), c.chosen);
    EXPECT_EQ(taken, c.entriesTaken);
  }
}

TEST(SpellingChoice, WideEntriesChooseAsBytesDo) {
  SpellingChoice<wchar_t> choice(L"userfile.dat");
  EXPECT_TRUE(choice.offer(L"userFILE.dat"));
  EXPECT_TRUE(choice.offer(L"USERFILE.DAT"));
  // No match, as only ASCII letters fold; true just asks for more entries.
  EXPECT_TRUE(choice.offer(L"\u00DCserfile.dat"));
  EXPECT_EQ(choice.chosen(), L"USERFILE.DAT");
}

}  // namespace
}  // namespace korvante
