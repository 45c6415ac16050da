// The whole program run again and again on the fake platform, failing the 1st, then the 2nd,
// then the 3rd ... file call with each condition that call can meet, until a run no longer
// reaches the failing call. Every run must end in the error its condition maps to (or
// normally), leave in "AGESTATS.TXT" what the run got to (the old report until the first
// write-out cuts it, then the bytes the platform took), never change "userfile.dat" and
// leave no file handle open.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/age_statistics.h"
#include "app/call_sites.h"
#include "app/fault_run_users.h"
#include "runtime/start_up.h"
#include "support/fake_platform.h"
#include "support/platform_error_printer.h"
#include "support/raised_error.h"

namespace korvante {
namespace {

using testing::FakePlatform;
using testing::locatedReport;

const std::string userFilePath = "/WORK/userfile.dat";
const std::string reportPath = "/WORK/AGESTATS.TXT";
const std::string oldReport(600, 'o');

struct Outcome {
  std::string standardOutput;
  std::string reportFile;
};

std::string_view criticalText(PlatformError condition) {
  return condition == PlatformError::NotReady ? "Disk not ready" : "Device I/O error";
}

bool isCritical(PlatformError condition) {
  return condition == PlatformError::NotReady || condition == PlatformError::DeviceFailure;
}

// The text of a failed read, write or close: sharing and critical conditions have their own.
std::string_view transferText(PlatformError condition) {
  if (isCritical(condition)) return criticalText(condition);
  if (condition == PlatformError::SharingViolation) return "Permission denied";
  return "Path/File access error";
}

// What a run leaves when `call` (the entry of the fake's call log) fails with `condition`.
Outcome expectedOutcome(const std::string& call, PlatformError condition,
                        const std::string& fullReport) {
  const std::string kind = call.substr(0, call.find(' '));
  const bool onUserFile = call.ends_with(userFilePath);
  if (onUserFile) {
    if (kind == "open") {
      // Read-write refused, a sharing violation being a refusal too: the write-only open
      // that follows succeeds, and the first read through that handle is refused.
      if (condition == PlatformError::AccessDenied ||
          condition == PlatformError::SharingViolation) {
        return {locatedReport("Path/File access error", sites::readUserRecord), oldReport};
      }
      return {locatedReport(criticalText(condition), sites::openUserFile), oldReport};
    }
    if (kind == "length") {
      return {locatedReport(isCritical(condition) ? criticalText(condition) : "Bad record number",
                            sites::measureUserFile),
              oldReport};
    }
    const CallSite site = kind == "read" ? sites::readUserRecord : sites::closeUserFile;
    return {locatedReport(transferText(condition), site), oldReport};
  }
  if (kind == "open") {
    std::string_view text = "Too many files";
    if (isCritical(condition)) text = criticalText(condition);
    if (condition == PlatformError::SharingViolation) text = "Permission denied";
    if (condition == PlatformError::AccessDenied) text = "Path/File access error";
    return {locatedReport(text, sites::openReportFile), oldReport};
  }
  // The report is shorter than the channel's buffer: it is cut, written and closed when the
  // program closes channel 1.
  if (kind == "cut")
    return {locatedReport(transferText(condition), sites::closeReportFile), oldReport};
  if (kind == "write") {
    if (condition == PlatformError::DiskFull) {
      // The fake's full disk takes the first half of the write.
      return {locatedReport("Disk full", sites::closeReportFile),
              fullReport.substr(0, fullReport.size() / 2)};
    }
    return {locatedReport(transferText(condition), sites::closeReportFile), ""};
  }
  return {locatedReport(transferText(condition), sites::closeReportFile), fullReport};
}

class FaultInjection : public ::testing::Test {
 protected:
  FakePlatform freshPlatform() const {
    FakePlatform fake;
    fake.today = {2024, 3, 15};
    fake.files[userFilePath].data.assign(userFile.begin(), userFile.end());
    fake.files[reportPath].data.assign(oldReport.begin(), oldReport.end());
    return fake;
  }

  const std::string userFile = testing::faultRunUserFile();
};

TEST_F(FaultInjection, EveryFailingCallEndsAsItsConditionSays) {
  FakePlatform clean = freshPlatform();
  ASSERT_EQ(startUp(clean, runAgeStatistics), 0);
  ASSERT_EQ(clean.standardOutput, "");
  const std::string fullReport = clean.fileText("AGESTATS.TXT");
  const std::vector<std::string> calls = clean.fileCallLog;
  ASSERT_EQ(calls.size(), 10u);

  std::size_t lastReached = 0;
  for (std::size_t n = 1;; ++n) {
    std::vector<PlatformError> conditions{PlatformError::AccessDenied,
                                          PlatformError::SharingViolation,
                                          PlatformError::DeviceFailure, PlatformError::NotReady};
    if (n <= calls.size() && calls[n - 1].starts_with("write")) {
      conditions.push_back(PlatformError::DiskFull);
    }
    bool reached = false;
    for (const PlatformError condition : conditions) {
      FakePlatform fake = freshPlatform();
      fake.failAtCall = static_cast<int>(n);
      fake.failWith = condition;
      const int exitCode = startUp(fake, runAgeStatistics);
      const std::string context =
          "call " + std::to_string(n) + " condition " + std::to_string(static_cast<int>(condition));
      EXPECT_EQ(exitCode, 0) << context;
      EXPECT_TRUE(fake.openFiles == 0) << context;
      EXPECT_EQ(fake.fileText("userfile.dat"), userFile) << context;
      if (fake.fileCalls < static_cast<int>(n)) {
        EXPECT_EQ(fake.standardOutput, "") << context;
        EXPECT_EQ(fake.fileText("AGESTATS.TXT"), fullReport) << context;
        continue;
      }
      reached = true;
      lastReached = n;
      ASSERT_LE(n, calls.size()) << context;
      EXPECT_EQ(fake.fileCallLog[n - 1], calls[n - 1]) << context;
      const Outcome expected = expectedOutcome(calls[n - 1], condition, fullReport);
      EXPECT_EQ(fake.standardOutput, expected.standardOutput) << context << " " << calls[n - 1];
      EXPECT_EQ(fake.fileText("AGESTATS.TXT"), expected.reportFile)
          << context << " " << calls[n - 1];
    }
    if (!reached) break;
  }
  // Every call of the clean run was made to fail once.
  EXPECT_EQ(lastReached, calls.size());
}

}  // namespace
}  // namespace korvante
