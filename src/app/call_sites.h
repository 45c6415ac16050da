// The places in the program's logic that call a run-time service or perform an arithmetic
// step that can fail. Each has its own fixed offset, so an error report names the place;
// the offsets rise in the order of the code, as addresses in a program's code would.
#pragma once

#include <array>

#include "app/age_tally.h"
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
inline constexpr CallSite recordCountQuotient{0x0112};
inline constexpr CallSite recordCountToInteger{0x0118};

// The report writer (0x0200 to 0x03FF).
inline constexpr CallSite leadingLineBegin{0x0204};
inline constexpr CallSite leadingLine{0x020A};
inline constexpr CallSite headingBegin{0x0214};
inline constexpr CallSite heading{0x021A};
inline constexpr CallSite headingGapBegin{0x0224};
inline constexpr CallSite headingGap{0x022A};

// The statement of one band line, before its bar.
struct BandLineSites {
  CallSite begin;
  CallSite setTemplate;
  CallSite count;
  CallSite end;
};

inline constexpr std::array<BandLineSites, ageBands.size()> bandLines{{
    {{0x0234}, {0x023A}, {0x0240}, {0x0246}},
    {{0x0252}, {0x0258}, {0x025E}, {0x0264}},
    {{0x0270}, {0x0276}, {0x027C}, {0x0282}},
    {{0x028E}, {0x0294}, {0x029A}, {0x02A0}},
    {{0x02AC}, {0x02B2}, {0x02B8}, {0x02BE}},
    {{0x02CA}, {0x02D0}, {0x02D6}, {0x02DC}},
    {{0x02E8}, {0x02EE}, {0x02F4}, {0x02FA}},
    {{0x0306}, {0x030C}, {0x0312}, {0x0318}},
}};

inline constexpr CallSite averageGapBegin{0x0324};
inline constexpr CallSite averageGap{0x032A};
inline constexpr CallSite averageBegin{0x0334};
inline constexpr CallSite averageTemplate{0x033A};
inline constexpr CallSite averageQuotient{0x0346};
inline constexpr CallSite averageStore{0x034C};
inline constexpr CallSite averageLine{0x0352};
inline constexpr CallSite closingLineBegin{0x035C};
inline constexpr CallSite closingLine{0x0362};

// The bar, shared by every band line.
inline constexpr CallSite barQuotient{0x0384};
inline constexpr CallSite barProduct{0x038A};
inline constexpr CallSite barToInteger{0x0390};
inline constexpr CallSite barBegin{0x03A2};
inline constexpr CallSite barRepeat{0x03AA};
inline constexpr CallSite barLine{0x03B2};

}  // namespace korvante::sites
