/*
 * Writes an address as fixed-width hexadecimal text and counts nested service calls, so that only
 * the outermost sets the location.
 */
#include "runtime/error_location.h"

namespace korvante {

std::array<char, 9> locationText(ErrorLocation location) {
  static constexpr char hexDigits[] = "0123456789ABCDEF";
  std::array<char, 9> text{};
  std::size_t at = 0;
  for (const std::uint16_t part : {location.segment, location.offset}) {
    if (at != 0) text[at++] = ':';
    // Highest nibble first, leading zeros kept: 0x1000 and 0x2F give "1000:002F".
    for (int shift = 12; shift >= 0; shift -= 4) text[at++] = hexDigits[(part >> shift) & 0xF];
  }
  return text;
}

std::string formatLocation(ErrorLocation location) {
  const std::array<char, 9> text = locationText(location);
  return {text.begin(), text.end()};
}

void CallLocation::enterService(CallSite site) {
  if (serviceDepth_++ == 0) location_ = {programSegment, site.offset};
}

void CallLocation::leaveService() {
  // Stops at 0, where `leaveAll` may have put it: from -1 the next outermost entry would go
  // unmarked.
  if (serviceDepth_ > 0) --serviceDepth_;
}

}  // namespace korvante
