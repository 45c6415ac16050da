// The places in the program's logic that call a run-time service or perform an arithmetic
// step that can fail. Each has its own fixed offset, so an error report names the place;
// the offsets rise in the order of the code, as addresses in a program's code would.
#pragma once

#include "runtime/error_location.h"

namespace korvante::sites {

// The program run.
inline constexpr CallSite readDateText{0x0012};
inline constexpr CallSite cutYear{0x001E};
inline constexpr CallSite yearToNumber{0x0024};
inline constexpr CallSite yearToInteger{0x002A};
inline constexpr CallSite cutMonth{0x0036};
inline constexpr CallSite monthToNumber{0x003C};
inline constexpr CallSite monthToInteger{0x0042};
inline constexpr CallSite cutDay{0x0050};
inline constexpr CallSite dayToNumber{0x0056};
inline constexpr CallSite dayToInteger{0x005C};
inline constexpr CallSite openUserFile{0x0078};
inline constexpr CallSite measureUserFile{0x0084};
inline constexpr CallSite readUserRecord{0x00B6};
inline constexpr CallSite closeUserFile{0x00D2};
inline constexpr CallSite openReportFile{0x00E4};
inline constexpr CallSite closeReportFile{0x00F8};
inline constexpr CallSite endOfRun{0x0100};

// The record count (0x0110 to 0x011F).

// The report writer (0x0200 to 0x03FF).

}  // namespace korvante::sites
