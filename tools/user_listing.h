// A user file listed record by record as korvante reads it, with the end its run would reach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/age_tally.h"
#include "platform/platform.h"

namespace korvante::tools {

// One record that the run reads, its fields as stored and the age rule's verdict on it.
struct ListedRecord {
  std::int32_t number = 0;
  std::int16_t birthYear = 0;
  std::uint8_t birthMonth = 0;
  std::uint8_t birthDay = 0;
  std::uint16_t inclusionWord = 0;
  RecordVerdict verdict;
  // How many of its bytes the file holds; fewer than a record's for a partial last record,
  // whose missing bytes are read as 0.
  std::size_t bytesInFile = 0;
};

struct UserListing {
  std::vector<ListedRecord> records;
  // The report as korvante writes it (code page 437, CR LF); after a failure, what the run
  // had written of it.
  std::string report;
  // What korvante writes to standard output: the error report it ends with, empty after a
  // good run.
  std::string errorReport;
  // The first failing call on the user file (the listing is then not the file's), or None.
  PlatformError readError = PlatformError::None;
};

// Runs the program's own run on `userFile`, opened for reading on `host`, as if today were
// `today`, and closes it. Nothing on the host is created or changed.
UserListing listUserFile(Platform& host, std::unique_ptr<PlatformFile> userFile,
                         const LocalDate& today);

}  // namespace korvante::tools
