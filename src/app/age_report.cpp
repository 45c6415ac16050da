#include "app/age_report.h"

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

constexpr std::array<std::string_view, ageBands.size()> bandTemplates = {
    " 12 and under: #### ", " 13 to 17    : #### ", " 18 to 24    : #### ", " 25 to 29    : #### ",
    " 30 to 39    : #### ", " 40 to 49    : #### ", " 50 to 59    : #### ", " 60 and over : #### ",
};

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

  for (std::size_t index = 0; index < bandTemplates.size(); ++index) {
    const sites::BandLineSites& line = sites::bandLines[index];
    // The count's statement ends without a line end; the bar completes the line.
    beginOutput(rt, line.begin, reportChannel);
    setTemplate(rt, line.setTemplate, bandTemplates[index]);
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
