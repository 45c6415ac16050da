// Texts and the cuts the program takes of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/error_location.h"

namespace korvante {

struct RunTime;

// A text: counted bytes in code page 437. Any byte from 0 to 255 may stand in it, 0 included,
// and none ends it; positions count from 1.
using Text = std::string;

// A new text holding these bytes; "Out of string space" when no room is left for it.
Text newText(RunTime& rt, std::string_view bytes);

// The first n bytes of the text (all of it when n is at least its length).
// "Illegal function call" when n is negative.
Text takeLeft(RunTime& rt, CallSite site, std::string_view text, std::int16_t n);

// The last n bytes of the text (all of it when n is at least its length).
// "Illegal function call" when n is negative.
Text takeRight(RunTime& rt, CallSite site, std::string_view text, std::int16_t n);

// At most `length` bytes from position `start` on, none beyond the end of the text.
// "Illegal function call" when length is negative, else when start is below 1.
Text takeMiddle(RunTime& rt, CallSite site, std::string_view text, std::int16_t start,
                std::int16_t length);

}  // namespace korvante
