// The scan of a '#'-template: the literal text up to the next numeric field, and that field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/number_format.h"

namespace korvante {

// What a step of the scan stops at, behind its literal text.
enum class ScanStop : std::uint8_t {
  TemplateEnd,   // the template ends before another field
  Field,         // a field of at most `maxFieldWidth` characters
  FieldTooWide,  // a field wider than `maxFieldWidth`, which cannot be written
};

// One step of the scan from a position in the template.
struct TemplateScan {
  std::string_view literal;  // written as it stands, before the field
  ScanStop stop = ScanStop::TemplateEnd;
  NumericField field;    // the field found when `stop` is Field
  std::size_t next = 0;  // the position just behind the field; 0 at the end
};

// A field is a run of '#', or '.' followed by '#', then optionally '.' and more '#'.
// Every other character is literal text.
TemplateScan scanTemplate(std::string_view templateText, std::size_t position);

}  // namespace korvante
