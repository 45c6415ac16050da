#include "runtime/template_scan.h"

#include <algorithm>

namespace korvante {
namespace {

bool startsField(std::string_view text, std::size_t at) {
  if (text[at] == '#') return true;
  return text[at] == '.' && at + 1 < text.size() && text[at + 1] == '#';
}

std::size_t runOfHashes(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && text[end] == '#') ++end;
  return end - at;
}

}  // namespace

TemplateScan scanTemplate(std::string_view templateText, std::size_t position) {
  TemplateScan scan;
  std::size_t at = std::min(position, templateText.size());
  const std::size_t literalBegin = at;
  while (at < templateText.size() && !startsField(templateText, at)) ++at;
  scan.literal = templateText.substr(literalBegin, at - literalBegin);
  if (at == templateText.size()) return scan;

  // Counted in size_t so that a run of any length is measured before it is judged.
  const std::size_t integerPositions = runOfHashes(templateText, at);
  at += integerPositions;
  bool hasPoint = false;
  std::size_t decimalPlaces = 0;
  if (at < templateText.size() && templateText[at] == '.') {
    hasPoint = true;
    ++at;
    decimalPlaces = runOfHashes(templateText, at);
    at += decimalPlaces;
  }
  const std::size_t width = integerPositions + (hasPoint ? 1 + decimalPlaces : 0);
  scan.next = at;
  if (width > static_cast<std::size_t>(maxFieldWidth)) {
    scan.fieldTooWide = true;
    return scan;
  }
  scan.field =
      NumericField{static_cast<int>(integerPositions), hasPoint, static_cast<int>(decimalPlaces)};
  return scan;
}

}  // namespace korvante
