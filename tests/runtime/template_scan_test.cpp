/*
 * Runs scanTemplate over templates and start positions and checks what it reports: the literal
 * text passed over, why it stopped, the numeric field it met and where the next scan should start.
 * One table drives the results, and a second test covers fields wider than the limit. Where a
 * template appears at two positions, the second row starts at the `next` of the first.
 */
#include "runtime/template_scan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korvante {
namespace {

TEST(ScanTemplate, LiteralUpToTheNextField) {
  struct Case {
    std::string templateText;
    std::size_t position;
    std::string literal;
    // Empty means the scan must end with TemplateEnd; its `field` is then not compared.
    std::optional<NumericField> field;
    // Rows without a field expect 0 here, whatever position they start from.
    std::size_t next;
  };
  const std::string band = " 12 and under: #### ";
  // The 15 literal characters of `band` and its four # signs put `next` at 19. A field takes one
  // point at most, so "#..#" splits into "#." and ".#". The point counts towards the width: 22 #
  // signs plus ".#" make 24, which still passes.
  const std::vector<Case> cases{
      {band, 0, " 12 and under: ", NumericField{4, false, 0}, 19},
      {band, 19, " ", std::nullopt, 0},
      {" Average Age : ##.#", 0, " Average Age : ", NumericField{2, true, 1}, 19},
      {" Average Age : ##.#", 19, "", std::nullopt, 0},
      {"", 0, "", std::nullopt, 0},
      {"no field: here.", 0, "no field: here.", std::nullopt, 0},
      {"a.b. .", 0, "a.b. .", std::nullopt, 0},
      {".#", 0, "", NumericField{0, true, 1}, 2},
      {"x.##y", 0, "x", NumericField{0, true, 2}, 4},
      {"##.", 0, "", NumericField{2, true, 0}, 3},
      {"##.x", 0, "", NumericField{2, true, 0}, 3},
      {"#.#.#", 0, "", NumericField{1, true, 1}, 3},
      {"#.#.#", 3, "", NumericField{0, true, 1}, 5},
      {"#..#", 0, "", NumericField{1, true, 0}, 2},
      {"#..#", 2, "", NumericField{0, true, 1}, 4},
      {"# #", 1, " ", NumericField{1, false, 0}, 3},
      {"ab", 7, "", std::nullopt, 0},
      // The rest of the full template notation is literal text here.
      {"!&\\_+-$*,^:0", 0, "!&\\_+-$*,^:0", std::nullopt, 0},
      {std::string("\0\xDC#", 3), 0, std::string("\0\xDC", 2), NumericField{1, false, 0}, 3},
      {"=" + std::string(24, '#') + "=", 0, "=", NumericField{24, false, 0}, 25},
      {std::string(22, '#') + ".#", 0, "", NumericField{22, true, 1}, 24},
      {std::string(23, '.') + ".#", 0, std::string(23, '.'), NumericField{0, true, 1}, 25},
  };
  for (const Case& c : cases) {
    const TemplateScan scan = scanTemplate(c.templateText, c.position);
    EXPECT_EQ(scan.literal, c.literal) << c.templateText << " @" << c.position;
    EXPECT_EQ(scan.stop, c.field ? ScanStop::Field : ScanStop::TemplateEnd)
        << c.templateText << " @" << c.position;
    if (c.field) {
      EXPECT_EQ(scan.field, *c.field) << c.templateText << " @" << c.position;
    }
    EXPECT_EQ(scan.next, c.next) << c.templateText << " @" << c.position;
  }
}

TEST(ScanTemplate, FieldWiderThanTwentyFourCharacters) {
  // Apart from the last, each field is 25 characters wide with its point counted, one over the
  // limit: 23 + 2, 1 + 24, 12 + 1 + 12.
  const std::vector<std::string> templates{
      "ab" + std::string(25, '#') + "cd", std::string(23, '#') + ".#",
      "." + std::string(24, '#'),         std::string(12, '#') + "." + std::string(12, '#'),
      std::string(100000, '#'),
  };
  for (const std::string& text : templates) {
    const TemplateScan scan = scanTemplate(text, 0);
    EXPECT_EQ(scan.stop, ScanStop::FieldTooWide) << text.size();
    // The literal in front of a field that is too wide must still be delivered.
    EXPECT_EQ(scan.literal, text.starts_with("ab") ? "ab" : "") << text.size();
  }
}

}  // namespace
}  // namespace korvante
