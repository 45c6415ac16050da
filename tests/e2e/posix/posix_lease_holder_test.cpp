// End-to-end runs of the built korvante against a lease holder that will not give way: one that
// takes its lease again at once gains nothing, and one that keeps it is given the kernel's
// lease break time and no longer, after which the run ends as a sharing refusal does, with
// every file as it was. The break time is changed only inside the run's own mount namespace,
// never for the machine.
#include "support/posix/posix_lease_holder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/call_sites.h"
#include "support/expected_report.h"
#include "support/posix/mount_namespace.h"
#include "support/raised_error.h"
#include "support/run_binary.h"
#include "support/scratch_directory.h"

namespace korvante {
namespace {

using testing::LeaseHolder;
using testing::reportOfUsersAged30;
using testing::ScratchDirectory;
using testing::usersAged30;

testing::RunOptions runIn(const std::string& directory) {
  testing::RunOptions options;
  options.directory = directory;
  options.environment = {{"TZ", "UTC0"}, {"NO87", std::nullopt}};
  return options;
}

constexpr const char* breakTimeFile = "/proc/sys/fs/lease-break-time";

// In a mount namespace of the calling process's own, the kernel's break time file shows the
// one at `replacement`; false when the machine refuses that. Async-signal-safe.
bool breakTimeReadAs(const char* replacement) {
  return testing::enterOwnMountNamespace() &&
         ::mount(replacement, breakTimeFile, nullptr, MS_BIND, nullptr) == 0;
}

bool machineLetsABreakTimeBeShown(const char* replacement) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(breakTimeReadAs(replacement) ? 0 : 1);
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

TEST(StubbornHolder, OneThatTakesItsLeaseAgainGainsNothing) {
  ScratchDirectory dir;
  const std::string users = usersAged30(3);
  dir.writeFile("userfile.dat", users);
  dir.writeFile("AGESTATS.TXT", "an old report\r\n");
  LeaseHolder holder(dir.pathOf("AGESTATS.TXT"), F_RDLCK, LeaseHolder::Way::TakesItAgain, 8);
  if (!holder.holding()) GTEST_SKIP() << "no lease on a file here";
  const testing::RunResult result = testing::runBinary(runIn(dir.path()));
  // The run's open won the first time the holder let go, as a plain open does.
  const int breaks = holder.breaksAsked();
  EXPECT_GE(breaks, 1);
  EXPECT_LE(breaks, 2);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), reportOfUsersAged30("   3"));
  EXPECT_EQ(dir.readFile("userfile.dat"), users);
}

TEST(StubbornHolder, OneThatKeepsItsLeaseGetsTheBreakTimeAndNoLonger) {
  if (const std::string& why = testing::whyNoOwnMountNamespace(); !why.empty()) GTEST_SKIP() << why;
  ScratchDirectory dir;
  dir.writeFile("break-time", "1\n");
  const std::string replacement = dir.pathOf("break-time");
  if (!machineLetsABreakTimeBeShown(replacement.c_str())) {
    GTEST_SKIP() << "this machine lets no mount namespace show another " << breakTimeFile;
  }
  const std::string users = usersAged30(3);
  dir.writeFile("userfile.dat", users);
  dir.writeFile("AGESTATS.TXT", "an old report\r\n");
  // Far longer than the run may wait: only the kernel's own break (45 s by default) ends it.
  LeaseHolder holder(dir.pathOf("AGESTATS.TXT"), F_RDLCK, LeaseHolder::Way::NeverGivesWay, 60);
  if (!holder.holding()) GTEST_SKIP() << "no lease on a file here";
  testing::RunOptions options = runIn(dir.path());
  options.inChild = [path = replacement.c_str()] {
    if (!breakTimeReadAs(path)) ::_exit(99);
  };
  const auto start = std::chrono::steady_clock::now();
  const testing::RunResult result = testing::runBinary(options);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  std::cout << "the run waited " << waited.count() << " ms for the lease holder\n";
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput,
            testing::locatedReport("Permission denied", sites::openReportFile));
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), "an old report\r\n");
  EXPECT_EQ(dir.readFile("userfile.dat"), users);
  EXPECT_GE(holder.breaksAsked(), 1);
}

}  // namespace
}  // namespace korvante
