#include "tools/user_listing.h"

#include <algorithm>

#include "app/age_statistics.h"
#include "app/user_record.h"
#include "runtime/start_up.h"
#include "tools/listing_platform.h"

namespace korvante::tools {

UserListing listUserFile(Platform& host, FileHandle userFile, const LocalDate& today) {
  UserListing listing;
  // The length tells how much of the last record the file holds; the run reads the same file.
  const auto length = host.fileLength(userFile);
  ListingPlatform listingPlatform(host, userFile, today);
  const auto observe = [&](std::int32_t number, const UserRecord& record, const TodayDate& date) {
    const std::uint64_t start = static_cast<std::uint64_t>(number - 1) * userRecordLength;
    const std::uint64_t held = length.value > start ? length.value - start : 0;
    listing.records.push_back({number, record.birthYear(), record.birthMonth(), record.birthDay(),
                               record.inclusionWord(), judgeRecord(record, date),
                               static_cast<std::size_t>(std::min<std::uint64_t>(
                                   held, static_cast<std::uint64_t>(userRecordLength)))});
  };
  startUp(listingPlatform, [&](RunTime& rt) { runAgeStatisticsObserving(rt, observe); });
  listing.report = listingPlatform.report();
  listing.errorReport = listingPlatform.standardOutput();
  listing.readError = length.ok() ? listingPlatform.userFileError() : length.error;
  return listing;
}

}  // namespace korvante::tools
