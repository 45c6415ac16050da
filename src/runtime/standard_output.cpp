/*
 * Passes text to the platform as bytes, adding no line end.
 */
#include "runtime/standard_output.h"

#include <cstdint>

namespace korvante {

void writeStandardOutputText(Platform& platform, std::string_view text) {
  // The view's size bounds the bytes, so no terminating zero is needed.
  platform.writeStandardOutput({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace korvante
