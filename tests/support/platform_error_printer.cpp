/*
 * Prints the name platformErrorText finds for a condition, or its number when the lookup returns
 * null.
 */
#include "support/platform_error_printer.h"

namespace korvante {

void PrintTo(PlatformError condition, std::ostream* out) {
  if (const PlatformErrorText* text = platformErrorText(condition)) {
    *out << text->name;
  } else {
    *out << "PlatformError(" << static_cast<int>(condition) << ")";
  }
}

}  // namespace korvante
