// The system date as the program reads it: a text of the form mm-dd-yyyy.
#pragma once

#include "runtime/error_location.h"
#include "runtime/text.h"

namespace korvante {

struct RunTime;

// Today's local date as "mm-dd-yyyy", read from the clock anew on every call. Never fails.
Text systemDateText(RunTime& rt, CallSite site);

}  // namespace korvante
