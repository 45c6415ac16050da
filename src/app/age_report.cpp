#include "app/age_report.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "app/age_tally.h"
#include "app/call_sites.h"
#include "runtime/formatted_output.h"
#include "runtime/real_arithmetic.h"

namespace korvante {
namespace {

constexpr std::string_view headingText = " Age Breakdown";

// A band line's template: " ", the band's label padded to the widest, then the count's field.
// Built here once, so a run allocates no more for it than for any other template.
constexpr std::size_t labelWidth = 12;
constexpr std::string_view countField = ": #### ";
using BandTemplate = std::array<char, 1 + labelWidth + countField.size()>;

constexpr BandTemplate bandTemplate(const AgeBand& band) {
  if (band.label.size() > labelWidth) throw "a band label wider than the report's column";
  BandTemplate text{};
  auto out = text.begin();
  *out++ = ' ';
  out = std::copy(band.label.begin(), band.label.end(), out);
  out = std::fill_n(out, labelWidth - band.label.size(), ' ');
  std::copy(countField.begin(), countField.end(), out);
  return text;
}

constexpr std::array<BandTemplate, ageBands.size()> bandTemplates = [] {
  std::array<BandTemplate, ageBands.size()> all{};
  for (std::size_t index = 0; index < ageBands.size(); ++index) {
    all[index] = bandTemplate(ageBands[index]);
  }
  return all;
}();

constexpr std::string_view averageTemplateText = " Average Age : ##.#";

// Code page 437's lower half block.
constexpr std::string_view barCharacter = "\xDC";
constexpr std::int16_t barScale = 50;
// A band holding every user would scale to 50; the bar stops at 40.
constexpr std::int16_t barCap = 40;

void writeEmptyLine(RunTime& rt, CallSite begin, CallSite line) {
  beginOutput(rt, begin, reportChannel);
  writeTextItem(rt, line, {}, ItemEnd::LineEnd);
}

}  // namespace

void writeBar(RunTime& rt, std::int16_t count, std::int16_t countedUsers) {
  // Quotient and product stay in extended precision up to the rounding, so 59 of 100 gives a
  // product just below 29.5 and hence 29.
  const Real share = divide(rt, sites::barQuotient, int16ToReal(count), int16ToReal(countedUsers));
  const Real scaled = multiply(rt, sites::barProduct, share, int16ToReal(barScale));
  std::int16_t barLength = roundToInt16(rt, sites::barToInteger, scaled);
  if (barLength > barCap) barLength = barCap;
  beginOutput(rt, sites::barBegin, reportChannel);
  const std::string bar = repeatChar(rt, sites::barRepeat, barLength, barCharacter);
  writeTextItem(rt, sites::barLine, bar, ItemEnd::LineEnd);
}

void writeAgeReport(RunTime& rt, const AgeTally& tally) {
  writeEmptyLine(rt, sites::leadingLineBegin, sites::leadingLine);
  beginOutput(rt, sites::headingBegin, reportChannel);
  writeTextItem(rt, sites::heading, headingText, ItemEnd::LineEnd);
  writeEmptyLine(rt, sites::headingGapBegin, sites::headingGap);

  for (std::size_t index = 0; index < ageBands.size(); ++index) {
    const sites::BandLineSites& line = sites::bandLines[index];
    // The count's statement ends without a line end; the bar completes the line.
    beginOutput(rt, line.begin, reportChannel);
    setTemplate(rt, line.setTemplate, {bandTemplates[index].data(), bandTemplates[index].size()});
    writeIntegerItem(rt, line.count, tally.bandCounts[index], ItemEnd::Continue);
    endOutput(rt, line.end);
    writeBar(rt, tally.bandCounts[index], tally.countedUsers);
  }

  writeEmptyLine(rt, sites::averageGapBegin, sites::averageGap);
  beginOutput(rt, sites::averageBegin, reportChannel);
  setTemplate(rt, sites::averageTemplate, averageTemplateText);
  // The quotient is rounded to a double before the template lays out its 16 digits, which is why
  // 67.85 shows as 67.8.
  const Real average = divide(rt, sites::averageQuotient, int32ToReal(tally.ageSum),
                              int16ToReal(tally.countedUsers));
  writeRealItem(rt, sites::averageLine, storeToDouble(rt, sites::averageStore, average),
                ItemEnd::LineEnd);
  writeEmptyLine(rt, sites::closingLineBegin, sites::closingLine);
}

}  // namespace korvante
