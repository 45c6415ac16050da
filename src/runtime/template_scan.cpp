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

// A run of any length is measured in size_t; one longer than the widest field counts as just
// too long, so the field's counts fit an int and its width is still judged right.
int countedRun(std::size_t length) {
  return static_cast<int>(std::min(length, static_cast<std::size_t>(maxFieldWidth) + 1));
}

}  // namespace

TemplateScan scanTemplate(std::string_view templateText, std::size_t position) {
  TemplateScan scan;
  std::size_t at = std::min(position, templateText.size());
  const std::size_t literalBegin = at;
  while (at < templateText.size() && !startsField(templateText, at)) ++at;
  scan.literal = templateText.substr(literalBegin, at - literalBegin);
  if (at == templateText.size()) return scan;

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
  scan.next = at;
  scan.field = {countedRun(integerPositions), hasPoint, countedRun(decimalPlaces)};
  scan.stop = fieldWidth(scan.field) > maxFieldWidth ? ScanStop::FieldTooWide : ScanStop::Field;
  return scan;
}

}  // namespace korvante
