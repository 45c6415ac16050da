// The reports that end-to-end runs are compared with, built from band counts, and the users
// whose ages make them, with today's date from the program's own clock.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "tools/user_file_list.h"

namespace korvante::testing {

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
  friend bool operator==(const Date&, const Date&) = default;
};

// Today's date where the clock is `utcOffsetHours` ahead of UTC, from the program's clock.
Date todayAt(int utcOffsetHours);

// A user whose birthday this year has already come: the age is this year minus the year.
tools::UserEntry userAged(const Date& today, int age);

// The 40 bytes a run that counts no user leaves in the report, before the first bar.
extern const std::string emptyTallyReport;

// The report for these band counts, bar lengths and average field.
std::string report(const std::array<std::string, 8>& counts, const std::array<int, 8>& bars,
                   const std::string& average);

// The report of a run that counted one user, in `band` (1 to 8).
std::string oneUserReport(std::size_t band, const std::string& average);

// A user file of `count` users aged 30 today (UTC), and the report of a run on one, whose
// count field is `count` (as "   3").
std::string usersAged30(std::size_t count);
std::string reportOfUsersAged30(const std::string& count);

}  // namespace korvante::testing
