// How the tools show a name: as it is, or quoted where it could break a line or send a
// terminal a command.
#include "tools/tool_console.h"

#include <gtest/gtest.h>

#include <string>

namespace korvante::tools {
namespace {

TEST(QuotedForDisplay, ControlCharactersAndBrokenUtf8AreQuoted) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"", ""},
      {"userfile.dat", "userfile.dat"},
      {"it's a name.dat", "it's a name.dat"},
      {"\xC3\x9C"
       "BER.DAT \xE2\x96\x84 \xF0\x9F\x98\x80",
       "\xC3\x9C"
       "BER.DAT \xE2\x96\x84 \xF0\x9F\x98\x80"},
      {"a\nkorvante-users: b", "'a'$'\\n''korvante-users: b'"},
      {"\n", "$'\\n'"},
      {"\nx", "$'\\n''x'"},
      {"x\r\n", "'x'$'\\r\\n'"},
      {"\a\b\t\v\f", "$'\\a\\b\\t\\v\\f'"},
      {std::string("a\0b", 3), "'a'$'\\000''b'"},
      {"\x1b[2J", "$'\\033''[2J'"},
      {"del\x7f", "'del'$'\\177'"},
      {"it's\n", "'it'\\''s'$'\\n'"},
      // C1 controls (U+0085, U+009B) and bytes that start no UTF-8 character.
      {"a\xC2\x85z", "'a'$'\\302\\205''z'"},
      {"\xC2\x9B"
       "2J",
       "$'\\302\\233''2J'"},
      {"\xFF.dat", "$'\\377''.dat'"},
      {"\xC3", "$'\\303'"},
      {"\xC0\xAF", "$'\\300\\257'"},
      {"\xE0\x80\xAF", "$'\\340\\200\\257'"},
      {"\xED\xA0\x80", "$'\\355\\240\\200'"},
      {"\xF4\x90\x80\x80", "$'\\364\\220\\200\\200'"},
      {"\xC2\xA0", "\xC2\xA0"},
  };
  for (const Case& c : cases) EXPECT_EQ(quotedForDisplay(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace korvante::tools
