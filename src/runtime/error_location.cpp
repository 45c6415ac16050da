#include "runtime/error_location.h"

namespace korvante {

std::string formatLocation(ErrorLocation location) {
  static constexpr char hexDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::uint16_t part : {location.segment, location.offset}) {
    if (!text.empty()) text.push_back(':');
    for (int shift = 12; shift >= 0; shift -= 4) text.push_back(hexDigits[(part >> shift) & 0xF]);
  }
  return text;
}

void CallLocation::enterService(CallSite site) {
  if (serviceDepth_++ == 0) location_ = {programSegment, site.offset};
}

void CallLocation::leaveService() {
  if (serviceDepth_ > 0) --serviceDepth_;
}

}  // namespace korvante
