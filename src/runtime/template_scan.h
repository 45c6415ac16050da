// The scan of a '#'-template: the literal text up to the next numeric field, and that field.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "runtime/number_format.h"

namespace korvante {

// One step of the scan from a position in the template.
struct TemplateScan {
  std::string_view literal;           // written as it stands, before the field
  std::optional<NumericField> field;  // none when the template ends first
  bool fieldTooWide = false;          // the field is wider than 24: `field` is then none
  std::size_t next = 0;               // the position just behind the field; 0 at the end
};

// A field is a run of '#', or '.' followed by '#', then optionally '.' and more '#'.
// Every other character is literal text.
TemplateScan scanTemplate(std::string_view templateText, std::size_t position);

}  // namespace korvante
