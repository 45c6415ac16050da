// The program run: "userfile.dat" in, "AGESTATS.TXT" out.
#pragma once

#include <cstdint>
#include <functional>

namespace korvante {

struct RunTime;
struct UserRecord;
struct TodayDate;

// Sees each record as the run reads it, before it is tallied, with the run's date.
using RecordObserver = std::function<void(std::int32_t recordNumber, const UserRecord& record,
                                          const TodayDate& today)>;

// The whole of the program's own work; ends the program through the normal end or an error.
void runAgeStatistics(RunTime& rt);
// The same run, showing every record it reads to `observe` (none when it is empty).
void runAgeStatisticsObserving(RunTime& rt, const RecordObserver& observe);

}  // namespace korvante
