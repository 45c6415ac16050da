#include "app/age_statistics.h"

#include <array>
#include <cstdint>
#include <span>

#include "app/age_report.h"
#include "app/age_tally.h"
#include "app/call_sites.h"
#include "app/record_count.h"
#include "app/user_record.h"
#include "runtime/channels.h"
#include "runtime/conversions.h"
#include "runtime/date_text.h"
#include "runtime/real_arithmetic.h"
#include "runtime/run_time.h"
#include "runtime/text.h"

namespace korvante {
namespace {

constexpr std::string_view userFileName = "userfile.dat";
constexpr std::string_view reportFileName = "AGESTATS.TXT";
constexpr std::int16_t userFileChannel = 9;

// The run's variables, all zero when the run starts.
struct RunVariables {
  TodayDate today;
  AgeTally tally;
  std::int16_t recordCount = 0;
  UserRecord record;
};

// One part of the date text as a 16-bit integer.
std::int16_t datePart(RunTime& rt, const Text& part, CallSite toNumber, CallSite toInteger) {
  const double number = textToNumber(rt, toNumber, part);
  return roundToInt16(rt, toInteger, loadDouble(rt, toInteger, number));
}

// Year, month and day are cut from one reading of the date text: separate readings could
// straddle midnight and combine parts of two dates, making every age a year wrong.
TodayDate takeTodaysDate(RunTime& rt) {
  const Text date = systemDateText(rt, sites::readDateText);
  TodayDate today;
  today.year = datePart(rt, takeRight(rt, sites::cutYear, date, 4), sites::yearToNumber,
                        sites::yearToInteger);
  today.month = datePart(rt, takeLeft(rt, sites::cutMonth, date, 2), sites::monthToNumber,
                         sites::monthToInteger);
  today.day = datePart(rt, takeMiddle(rt, sites::cutDay, date, 4, 2), sites::dayToNumber,
                       sites::dayToInteger);
  return today;
}

}  // namespace

void runAgeStatistics(RunTime& rt) {
  runAgeStatisticsObserving(rt, {});
}

void runAgeStatisticsObserving(RunTime& rt, const RecordObserver& observe) {
  RunVariables run;
  run.today = takeTodaysDate(rt);

  openForRandom(rt, sites::openUserFile, userFileName, userFileChannel, userRecordLength);
  run.recordCount = recordCount(rt, fileLength(rt, sites::measureUserFile, userFileChannel));
  // The counter is wider than the count, so the loop ends after record 32,767 too.
  for (std::int32_t recordNumber = 1; recordNumber <= run.recordCount; ++recordNumber) {
    readRecord(rt, sites::readUserRecord, userFileChannel, recordNumber, run.record.bytes);
    if (observe) observe(recordNumber, run.record, run.today);
    tallyRecord(run.tally, run.record, run.today);
  }
  const std::array userFileOnly{userFileChannel};
  closeChannels(rt, sites::closeUserFile, userFileOnly);

  openForOutput(rt, sites::openReportFile, reportFileName, reportChannel);
  writeAgeReport(rt, run.tally);
  const std::array reportOnly{reportChannel};
  closeChannels(rt, sites::closeReportFile, reportOnly);

  endRun(rt, sites::endOfRun);
}

}  // namespace korvante
