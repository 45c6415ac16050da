// The two forms of a listing: an aligned table for a UTF-8 terminal, and CSV for scripts.
#pragma once

#include <string>
#include <string_view>

#include "tools/user_listing.h"

namespace korvante::tools {

// The table of the records, then what the report would show (its band lines and average, or
// the error korvante would end with). `title` heads it; lines end with LF.
std::string listingTable(const UserListing& listing, std::string_view title);

// RFC 4180: the header row, then one row per record, lines ending with CR LF.
std::string listingCsv(const UserListing& listing);

// One CSV field, quoted when it holds a comma, a quote, a CR or an LF.
std::string csvField(std::string_view text);

}  // namespace korvante::tools
