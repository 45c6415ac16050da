/*
 * Cuts texts into new ones. Each cut enters a ServiceCall for its call site, checks its arguments
 * and passes a view of the wanted bytes to newText, which makes the copy. The guard comes first so
 * that an error from the checks or the copy is located at that call.
 */
#include "runtime/text.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "runtime/run_time.h"

namespace korvante {

Text newText(RunTime& rt, std::string_view bytes) {
  // Running out of memory for a text is the program's own error, not a crash.
  try {
    return Text(bytes);
  } catch (const std::bad_alloc&) {
    raiseRunTimeError(rt.callLocation, ErrorNumber::OutOfStringSpace);
  }
}

Text takeLeft(RunTime& rt, CallSite site, std::string_view text, std::int16_t n) {
  const ServiceCall call(rt.callLocation, site);
  if (n < 0) raiseRunTimeError(rt.callLocation, ErrorNumber::IllegalFunctionCall);
  return newText(rt, text.substr(0, static_cast<std::size_t>(n)));
}

Text takeRight(RunTime& rt, CallSite site, std::string_view text, std::int16_t n) {
  const ServiceCall call(rt.callLocation, site);
  if (n < 0) raiseRunTimeError(rt.callLocation, ErrorNumber::IllegalFunctionCall);
  // Without the clamp the subtraction below would wrap; 3 bytes with n = 5 give count 3 and start
  // 0.
  const std::size_t count = std::min(text.size(), static_cast<std::size_t>(n));
  return newText(rt, text.substr(text.size() - count));
}

Text takeMiddle(RunTime& rt, CallSite site, std::string_view text, std::int16_t start,
                std::int16_t length) {
  const ServiceCall call(rt.callLocation, site);
  if (length < 0) raiseRunTimeError(rt.callLocation, ErrorNumber::IllegalFunctionCall);
  if (start < 1) raiseRunTimeError(rt.callLocation, ErrorNumber::IllegalFunctionCall);
  const auto first = static_cast<std::size_t>(start - 1);
  // substr throws for a position beyond the end, so such a start returns here.
  if (first >= text.size()) return newText(rt, {});
  return newText(rt, text.substr(first, static_cast<std::size_t>(length)));
}

}  // namespace korvante
