#include "tools/user_listing.h"

#include <utility>

#include "app/age_statistics.h"
#include "app/user_record.h"
#include "runtime/start_up.h"
#include "tools/listing_platform.h"

namespace korvante::tools {

UserListing listUserFile(Platform& host, std::unique_ptr<PlatformFile> userFile,
                         const LocalDate& today) {
  UserListing listing;
  ListingPlatform listingPlatform(host, std::move(userFile), today);
  // The record's share of the file is what the run's read of it gave, so a file that changes
  // while it is listed still shows each record as the run read it.
  const auto observe = [&](std::int32_t number, const UserRecord& record, const TodayDate& date) {
    listing.records.push_back({number, record.birthYear(), record.birthMonth(), record.birthDay(),
                               record.inclusionWord(), judgeRecord(record, date),
                               listingPlatform.userFileNotes().lastReadLength});
  };
  startUp(listingPlatform, [&](RunTime& rt) { runAgeStatisticsObserving(rt, observe); });
  listing.report = listingPlatform.report();
  listing.errorReport = listingPlatform.standardOutput();
  listing.readError = listingPlatform.userFileNotes().error;
  return listing;
}

}  // namespace korvante::tools
