/*
 * Runs small programs through startUp on a fake platform and checks how the run ends: by a
 * run-time error, by endRun, by a start-up failure, by an old system version or by exhausted
 * memory. Each program is a lambda that gets the RunTime; the services it calls mark their site
 * with a ServiceCall, and an error is reported at that site. The fake records output, key reads,
 * the break state and an ordered event list, which are mostly compared once startUp has returned.
 */
#include "runtime/ends.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/run_time.h"
#include "runtime/start_up.h"
#include "support/fake_platform.h"
#include "support/raised_error.h"

namespace korvante {
namespace {

using testing::FakePlatform;
using testing::locatedReport;

constexpr CallSite someCall{0x0042};
constexpr CallSite otherCall{0x0110};

// Starts with its own line end and has none at its tail: the closing "\r\n" is a separate write
// that comes after the key is read.
const std::string keyPrompt = "\r\nHit any key to return to system";

// A service as the run-time has them: it marks the program's call and may call others.
void failingService(RunTime& rt, CallSite site, std::uint8_t number) {
  // The mark has to be a named local that is still alive at the raise; a temporary would be
  // destroyed before the next statement.
  const ServiceCall call(rt.callLocation, site);
  raiseRunTimeError(rt.callLocation, number);
}

void outerService(RunTime& rt, CallSite site) {
  const ServiceCall call(rt.callLocation, site);
  // The inner site differs from the outer one, so a report showing 0110 instead of the caller's
  // site would reveal that the nested mark had taken over.
  failingService(rt, otherCall, 61);
}

// Records the order of the end steps beside the platform's own events.
void recordEndSteps(RunTime& rt, FakePlatform& fake) {
  // These lambdas refer to the caller's fake, so it must outlive the startUp call that runs them.
  rt.ends.registerEndAction(EndList::ErrorActions, [&] { fake.events.push_back("error action"); });
  rt.ends.registerEndAction(EndList::ClosingActions, [&] { fake.events.push_back("closing"); });
  rt.ends.registerEndAction(EndList::RestoringActions, [&] { fake.events.push_back("restoring"); });
}

TEST(ErrorText, EveryNumberHasATextOrUnprintable) {
  EXPECT_EQ(errorText(6), "Overflow");
  EXPECT_EQ(errorText(75), "Path/File access error");
  EXPECT_EQ(errorText(76), "Path not found");
  // The loop runs over int so that a failing number is printed in digits; streamed as a byte it
  // would appear as a character.
  for (const int number : {0, 1, 8, 12, 60, 65, 66, 77, 200, 254, 255}) {
    EXPECT_EQ(errorText(static_cast<std::uint8_t>(number)), "Unprintable error") << number;
  }
}

class UnprintableReport : public ::testing::TestWithParam<std::uint8_t> {};

TEST_P(UnprintableReport, ShowsTheLocationLikeAnyError) {
  FakePlatform fake;
  const int code = startUp(fake, [&](RunTime& rt) { failingService(rt, someCall, GetParam()); });
  // An error does not show in the code: startUp returns 0 as after a normal end, and only the
  // output tells them apart.
  EXPECT_EQ(code, 0);
  EXPECT_EQ(fake.standardOutput, locatedReport("Unprintable error", someCall));
}

INSTANTIATE_TEST_SUITE_P(Numbers, UnprintableReport, ::testing::Values(1, 60, 255),
                         [](const ::testing::TestParamInfo<std::uint8_t>& number) {
                           return "Error" + std::to_string(number.param);
                         });

TEST(ErrorEnd, RunsItsStepsInOrderAtTheConsole) {
  FakePlatform fake;
  fake.inputConsole = fake.outputConsole = true;
  const int code = startUp(fake, [&](RunTime& rt) {
    recordEndSteps(rt, fake);
    failingService(rt, someCall, 6);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(fake.standardOutput, locatedReport("Overflow", someCall) + keyPrompt + "\r\n");
  // Error actions come before the report, closing between the report and the prompt, and break is
  // put back only after the key and its line end. Restoring is last.
  const std::vector<std::string> expected{
      "break off",   "error action",        "stdout " + locatedReport("Overflow", someCall),
      "closing",     "stdout " + keyPrompt, "key",
      "stdout \r\n", "break back",          "restoring",
  };
  EXPECT_EQ(fake.events, expected);
}

TEST(ErrorEnd, PromptsOnlyWhenBothStandardHandlesAreTheConsole) {
  // These are the three combinations other than both true, which the test above covers. Break must
  // be put back on this path without a prompt too.
  for (const auto& [input, output] : {std::pair{false, false}, {true, false}, {false, true}}) {
    FakePlatform fake;
    fake.inputConsole = input;
    fake.outputConsole = output;
    startUp(fake, [&](RunTime& rt) { failingService(rt, someCall, 11); });
    EXPECT_EQ(fake.standardOutput, locatedReport("Division by zero", someCall));
    EXPECT_EQ(fake.keysRead, 0);
    EXPECT_FALSE(fake.breakOff);
  }
}

TEST(ErrorLocationRule, NestedServiceReportsTheProgramsCallOfTheOuterOne) {
  FakePlatform fake;
  startUp(fake, [&](RunTime& rt) { outerService(rt, someCall); });
  EXPECT_EQ(fake.standardOutput, locatedReport("Disk full", someCall));
}

TEST(ErrorLocationRule, EachCallMarksItsOwnPlace) {
  FakePlatform fake;
  startUp(fake, [&](RunTime& rt) { outerService(rt, CallSite{0x0010}); });
  FakePlatform second;
  // The inner block marks 0042 and drops the mark at its brace, so the later call at 0110 is
  // outermost again and is the one reported.
  startUp(second, [&](RunTime& rt) {
    { const ServiceCall finished(rt.callLocation, someCall); }
    failingService(rt, otherCall, 6);
  });
  EXPECT_EQ(fake.standardOutput, locatedReport("Disk full", CallSite{0x0010}));
  EXPECT_EQ(second.standardOutput, locatedReport("Overflow", otherCall));
}

TEST(NormalEnd, WritesNothingClosesAndPutsBack) {
  FakePlatform fake;
  fake.inputConsole = fake.outputConsole = true;
  const int code = startUp(fake, [&](RunTime& rt) {
    recordEndSteps(rt, fake);
    endRun(rt, someCall);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(fake.standardOutput, "");
  // The error action is registered but absent here, and there is no prompt or key although both
  // handles are the console.
  const std::vector<std::string> expected{"break off", "closing", "break back", "restoring"};
  EXPECT_EQ(fake.events, expected);
}

TEST(NormalEnd, AnErrorWhileClosingIsReportedAtTheCallOfEndRun) {
  FakePlatform fake;
  fake.inputConsole = fake.outputConsole = true;
  int closings = 0;
  const int code = startUp(fake, [&](RunTime& rt) {
    rt.ends.registerEndAction(EndList::ClosingActions, [&] {
      // Fails on the first pass only. That error starts the error end, which runs the closing
      // actions again, hence two closings; the site given to endRun is still the outermost mark.
      if (++closings == 1) failingService(rt, otherCall, 61);
    });
    endRun(rt, someCall);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(closings, 2);
  EXPECT_EQ(fake.standardOutput, locatedReport("Disk full", someCall) + keyPrompt + "\r\n");
  EXPECT_EQ(fake.keysRead, 1);
}

TEST(ErrorEnd, AnErrorWhileClosingIsReportedWithTheFirstLocationAndClosingGoesOn) {
  FakePlatform fake;
  fake.inputConsole = fake.outputConsole = true;
  int closings = 0;
  const int code = startUp(fake, [&](RunTime& rt) {
    rt.ends.registerEndAction(EndList::ClosingActions, [&] {
      if (++closings == 1) failingService(rt, otherCall, 70);
    });
    failingService(rt, someCall, 6);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(closings, 2);
  // Both errors are reported in turn, the second at 0042 and not at its own 0110. The prompt waits
  // until closing has got through, so two errors cost one key.
  EXPECT_EQ(fake.standardOutput, locatedReport("Overflow", someCall) +
                                     locatedReport("Permission denied", someCall) + keyPrompt +
                                     "\r\n");
  EXPECT_EQ(fake.keysRead, 1);
}

TEST(FailureEnds, AStartUpFailureStandsAloneAndStillCloses) {
  FakePlatform fake;
  fake.inputConsole = fake.outputConsole = true;
  int closings = 0;
  const int code = startUp(fake, [&](RunTime& rt) {
    rt.ends.registerEndAction(EndList::ClosingActions, [&] { ++closings; });
    // A call is marked here, so the location is left out because of the kind of failure and not
    // for want of a site.
    const ServiceCall call(rt.callLocation, someCall);
    raiseStartUpFailure(rt.callLocation, "Out of memory");
  });
  EXPECT_EQ(code, 0);
  // No location and no key prompt, even on the console.
  EXPECT_EQ(fake.standardOutput, "\r\nOut of memory\r\n");
  EXPECT_EQ(closings, 1);
  EXPECT_FALSE(fake.breakOff);
}

TEST(StartUp, OldVersionsEndBeforeTheRun) {
  struct Case {
    OsVersion version;
    std::string output;
  };
  // The minor number counts as a whole number: 2.9 is older than 2.10. Version 1.25 ends without a
  // message.
  const Case cases[] = {
      {{1, 25}, ""},
      {{2, 0}, "\r\nRequires DOS 2.10 or later\r\n"},
      {{2, 9}, "\r\nRequires DOS 2.10 or later\r\n"},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.inputConsole = fake.outputConsole = true;
    bool ran = false;
    const int code = startUp(
        fake, [&](RunTime&) { ran = true; }, RunSettings{c.version});
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(ran);
    EXPECT_EQ(fake.standardOutput, c.output);
    EXPECT_EQ(fake.keysRead, 0);
    EXPECT_EQ(fake.fileCalls, 0);
  }
  FakePlatform newest;
  bool ran = false;
  startUp(
      newest, [&](RunTime&) { ran = true; }, RunSettings{{2, 10}});
  EXPECT_TRUE(ran);
}

TEST(StartUp, No87TextIsWrittenBeforeTheRun) {
  struct Case {
    std::vector<std::string> environment;
    std::string output;
  };
  // Leading blanks of the value are dropped and trailing ones kept, and a value of blanks alone
  // writes nothing. The name must match exactly, case included, and the first of two entries wins.
  const Case cases[] = {
      {{"PATH=/bin", "NO87=  abc"}, "abc\r\n"},
      {{"NO87=x y "}, "x y \r\n"},
      {{"NO87="}, ""},
      {{"NO87=   "}, ""},
      {{"no87=abc"}, ""},
      {{"XNO87=abc", "NO87 =abc"}, ""},
      {{"NO87=first", "NO87=second"}, "first\r\n"},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.environmentBlock = c.environment;
    std::string seenByRun;
    // Copying the output inside the run shows that the text is there before the program starts;
    // the second comparison shows that nothing is added later.
    startUp(fake, [&](RunTime&) { seenByRun = fake.standardOutput; });
    EXPECT_EQ(seenByRun, c.output);
    EXPECT_EQ(fake.standardOutput, c.output);
  }
}

TEST(StartUp, SetsTheConsoleFlagsAndSwitchesBreakOffForTheRun) {
  FakePlatform fake;
  // Unlike values for the two handles would expose flags that were swapped.
  fake.inputConsole = true;
  fake.outputConsole = false;
  startUp(fake, [&](RunTime& rt) {
    EXPECT_TRUE(rt.ends.inputIsConsole);
    EXPECT_FALSE(rt.ends.outputIsConsole);
    EXPECT_TRUE(fake.breakOff);
  });
  EXPECT_FALSE(fake.breakOff);
}

TEST(StartUp, OutOfMemoryDuringTheRunIsAnErrorEnd) {
  FakePlatform fake;
  startUp(fake, [&](RunTime& rt) {
    const ServiceCall call(rt.callLocation, someCall);
    // The exception carries no site, and unwinding destroys the mark before startUp can handle it,
    // so the site has to remain readable after the mark's end.
    throw std::bad_alloc();
  });
  EXPECT_EQ(fake.standardOutput, locatedReport("Out of memory", someCall));
}

}  // namespace
}  // namespace korvante
