// The listing platform's two files: the host's user file, handed to the run once and only
// read, and the report in memory, which the run writes as it would write a file.
#include "tools/listing_platform.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_platform.h"
#include "tools/tool_files.h"

namespace korvante::tools {
namespace {

using testing::FakePlatform;

constexpr LocalDate today{2024, 3, 15};
constexpr std::array accesses{AccessMode::ReadWrite, AccessMode::WriteOnly, AccessMode::ReadOnly};

// The span looks into the text without copying it, so the text must outlive the call it is passed
// to; the string literals used below do.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Each test starts with a fake host that holds one file of 500 bytes, which is one record of 370
// bytes and 130 bytes of a second. The listing platforms are locals of the tests, so they are gone
// before the host member they refer to.
class ListingPlatformTest : public ::testing::Test {
 protected:
  ListingPlatformTest() {
    host.files[host.fullPathOf("userfile.dat")].data = std::vector<std::uint8_t>(500, 7);
  }

  // Opens the file on the host anew at each call and hands the ownership to the caller. The check
  // is an EXPECT because a fatal ASSERT cannot stand in a function that returns a value.
  std::unique_ptr<PlatformFile> userFile() {
    auto opened = openForReading(host, "userfile.dat");
    EXPECT_TRUE(opened.ok());
    return std::move(opened.value);
  }
  // A listing of the user file, whose identity `userFileIdentity` then holds.
  ListingPlatform listingOfUserFile() {
    auto file = userFile();
    // The identity has to be taken before the move in the next statement, which leaves `file`
    // null.
    userFileIdentity = file->identity();
    return ListingPlatform(host, std::move(file), today);
  }

  FakePlatform host;
  FileIdentity userFileIdentity;
};

TEST_F(ListingPlatformTest, HandsTheUserFileToTheFirstOpenForReadingAndRefusesEveryLaterOne) {
  ListingPlatform listing = listingOfUserFile();
  // The run asks for its own spelling in capitals and for read and write access, although the
  // host's file is named in small letters and was opened for reading only; the open still has to
  // succeed.
  auto first = listing.openFile("USERFILE.DAT", {AccessMode::ReadWrite, FileUse::Reading, {}});
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value->identity(), userFileIdentity);
  // Refused while it is open and after it is closed, whatever the access.
  for (const bool closed : {false, true}) {
    if (closed) {
      EXPECT_EQ(first.value->close(), PlatformError::None);
    }
    for (const AccessMode access : accesses) {
      // The trace shows the access mode's number, plus 10 for the round after the close, so a
      // failure tells which of the six combinations it belongs to.
      SCOPED_TRACE(static_cast<int>(access) + (closed ? 10 : 0));
      const auto again = listing.openFile("USERFILE.DAT", {access, FileUse::Reading, {}});
      EXPECT_EQ(again.error, PlatformError::AccessDenied);
      EXPECT_EQ(again.value, nullptr);
    }
  }
  // The close in the second round must have reached the host's file, and the refused opens must
  // not have opened another.
  EXPECT_TRUE(host.openFiles == 0);
  // A refused open is an answer to the run, not a failure of the user file, so it must leave the
  // notes without an error.
  EXPECT_EQ(listing.userFileNotes().error, PlatformError::None);
}

TEST_F(ListingPlatformTest, TheUserFileIsOnlyReadAndTheHostIsNotAskedToWrite) {
  ListingPlatform listing(host, userFile(), today);
  auto opened = listing.openFile("USERFILE.DAT", {AccessMode::ReadWrite, FileUse::Reading, {}});
  ASSERT_TRUE(opened.ok());
  // Taken after the open, so that an unchanged log proves that neither the write nor the cut below
  // reached the host.
  const std::vector<std::string> callsBefore = host.fileCallLog;
  const WriteResult written = opened.value->write(bytesOf("overwritten"));
  EXPECT_EQ(written.written, 0u);
  EXPECT_EQ(written.error, PlatformError::AccessDenied);
  EXPECT_EQ(opened.value->cutHere(), PlatformError::AccessDenied);
  EXPECT_EQ(host.fileCallLog, callsBefore);
  EXPECT_EQ(host.fileText("userfile.dat"), std::string(500, '\7'));
}

TEST_F(ListingPlatformTest, ClosesTheUserFileWhenTheRunLeavesItOpenOrNeverOpensIt) {
  { ListingPlatform listing(host, userFile(), today); }
  EXPECT_TRUE(host.openFiles == 0);
  {
    ListingPlatform listing(host, userFile(), today);
    // `opened` is declared after `listing` and so destroyed before it: the file is closed with the
    // handle the run left open, not by the platform's end as in the case above.
    const auto opened =
        listing.openFile("USERFILE.DAT", {AccessMode::ReadOnly, FileUse::Reading, {}});
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(host.openFiles, 1);
  }
  EXPECT_TRUE(host.openFiles == 0);
}

TEST_F(ListingPlatformTest, NotesTheFirstFailingCallAndTheLengthOfTheLastRead) {
  ListingPlatform listing(host, userFile(), today);
  auto opened = listing.openFile("USERFILE.DAT", {AccessMode::ReadWrite, FileUse::Reading, {}});
  ASSERT_TRUE(opened.ok());
  std::array<std::uint8_t, 370> record{};
  ASSERT_TRUE(opened.value->readAt(0, record).ok());
  EXPECT_EQ(listing.userFileNotes().lastReadLength, 370u);
  // The second read starts at 370 of 500 bytes, so only 130 are left. A short read still counts as
  // a success and is noted with its true length.
  ASSERT_TRUE(opened.value->readAt(370, record).ok());
  EXPECT_EQ(listing.userFileNotes().lastReadLength, 130u);

  // The fake host fails the call with this number, so one more than the calls made so far makes
  // the very next one fail.
  host.failAtCall = host.fileCalls + 1;
  host.failWith = PlatformError::DeviceFailure;
  EXPECT_EQ(opened.value->readAt(0, record).error, PlatformError::DeviceFailure);
  EXPECT_EQ(listing.userFileNotes().lastReadLength, 0u);
  EXPECT_EQ(listing.userFileNotes().error, PlatformError::DeviceFailure);
  // A later failure is passed on to the run, and the first one stays noted.
  host.failAtCall = host.fileCalls + 1;
  host.failWith = PlatformError::NotReady;
  EXPECT_EQ(opened.value->length().error, PlatformError::NotReady);
  // The failure was set for a single call, so asking again succeeds and gives the 500 bytes of the
  // file.
  EXPECT_EQ(opened.value->length().value, 500u);
  host.failAtCall = host.fileCalls + 1;
  host.failWith = PlatformError::DeviceFailure;
  // Even a close that reports a failure must leave no file open on the host, as the last line of
  // the test checks.
  EXPECT_EQ(opened.value->close(), PlatformError::DeviceFailure);
  EXPECT_EQ(listing.userFileNotes().error, PlatformError::DeviceFailure);
  EXPECT_TRUE(host.openFiles == 0);
}

TEST_F(ListingPlatformTest, TheReportGrowsWhereItIsWrittenAndIsCutAtItsPosition) {
  ListingPlatform listing(host, userFile(), today);
  const std::vector<std::string> callsBefore = host.fileCallLog;
  auto first = listing.openFile("AGESTATS.TXT", {AccessMode::WriteOnly, FileUse::Output, {}});
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value->write(bytesOf("abcdef")).written, 6u);
  EXPECT_EQ(listing.report(), "abcdef");
  // Each open starts at the report's start; it keeps its own position.
  auto second = listing.openFile("AGESTATS.TXT", {AccessMode::WriteOnly, FileUse::Output, {}});
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value->write(bytesOf("xy")).written, 2u);
  EXPECT_EQ(listing.report(), "xycdef");
  // The first handle still stands at 6, behind its "abcdef", so "gh" goes to the end and makes 8
  // bytes, whatever the second handle wrote at the start.
  EXPECT_EQ(first.value->write(bytesOf("gh")).written, 2u);
  EXPECT_EQ(listing.report(), "xycdefgh");
  // The second handle stands at 2 after "xy", so the cut drops the six bytes behind it, including
  // those the first handle wrote.
  EXPECT_EQ(second.value->cutHere(), PlatformError::None);
  EXPECT_EQ(listing.report(), "xy");
  EXPECT_EQ(second.value->length().value, 2u);
  std::array<std::uint8_t, 4> back{};
  EXPECT_EQ(second.value->readAt(0, back).error, PlatformError::AccessDenied);
  EXPECT_EQ(first.value->close(), PlatformError::None);
  EXPECT_EQ(second.value->close(), PlatformError::None);
  EXPECT_EQ(listing.report(), "xy");
  // Nothing of it reached the host.
  EXPECT_EQ(host.fileCallLog, callsBefore);
  // The one file is the user file from the fixture; a report that leaked to the host would be a
  // second.
  EXPECT_EQ(host.files.size(), 1u);
}

TEST_F(ListingPlatformTest, TheReportIsNeverRefusedAsAFileTheRunOpenedBefore) {
  ListingPlatform listing = listingOfUserFile();
  auto first = listing.openFile("AGESTATS.TXT", {AccessMode::WriteOnly, FileUse::Output, {}});
  ASSERT_TRUE(first.ok());
  EXPECT_NE(first.value->identity(), userFileIdentity);
  // No regular file, so no list of files opened before can hold it.
  EXPECT_FALSE(first.value->identity().regularFile);
  // The report's own identity is put in the list on purpose: opening it again must succeed even
  // then.
  const std::array openedBefore{userFileIdentity, first.value->identity()};
  const auto again =
      listing.openFile("AGESTATS.TXT", {AccessMode::WriteOnly, FileUse::Output, openedBefore});
  EXPECT_TRUE(again.ok());
}

}  // namespace
}  // namespace korvante::tools
