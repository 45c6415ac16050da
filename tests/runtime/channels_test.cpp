// The channels on the fake platform: argument checks, buffering, and every platform fault.
#include "runtime/channels.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <string>
#include <vector>

#include "channel_test_support.h"
#include "runtime/run_time.h"
#include "runtime/start_up.h"
#include "support/case_name.h"
#include "support/fake_platform.h"
#include "support/platform_error_printer.h"
#include "support/raised_error.h"

namespace korvante {
namespace {

using testing::closeSite;
using testing::expectError;
using testing::FakePlatform;
using testing::lengthSite;
using testing::openSite;
using testing::pattern;
using testing::raisedBy;
using testing::readSite;
using testing::writeSite;

// Keeps the length of the view, so embedded zero bytes survive, and turns each char into its
// unsigned value: '\xFF' becomes 255 whether char is signed or not.
std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

// Gives each test a platform and a run of its own, since GoogleTest builds a new fixture for every
// test. Open channels, call counters and armed faults therefore do not carry over, but they do
// carry over between the rows of a table looped inside one test, which is why such loops clear or
// rename things.
class ChannelsTest : public ::testing::Test {
 protected:
  // Stores under the full path, the same key the run's opens arrive at, so "u.dat" here and
  // "u.dat" in an open call mean one entry. An existing entry has its data and read-only flag
  // replaced while its other flags stay as they are.
  void putFile(std::string_view name, std::string_view contents, bool readOnly = false) {
    auto& file = platform.files[platform.fullPathOf(name)];
    file.data = bytesOf(contents);
    file.readOnly = readOnly;
  }

  // The bytes written the way formatted output writes them, inside a service call.
  std::optional<RunTimeErrorSignal> writeText(std::int16_t number, std::string_view text) {
    // The first error leaves the loop, so the bytes after it are not handed over; the caller gets
    // that error, or an empty optional when the whole text was taken.
    return raisedBy([&] {
      // writeByte takes no call site of its own. This object supplies the one that errors are
      // reported with, so tests expect writeSite from a failing byte.
      const ServiceCall call(rt.callLocation, writeSite);
      // Looked up once for the whole text. A full disk removes the channel in the middle of a
      // text, but that also raises, so the loop does not go on with a channel that is gone.
      FileChannel* channel = rt.channels.find(number);
      // A fatal assertion returns from the lambda only, not from the test: the failure is recorded
      // and the test goes on after writeText.
      ASSERT_NE(channel, nullptr);
      for (const char c : text) writeByte(rt, *channel, static_cast<std::uint8_t>(c));
    });
  }

  // Closes in the order given. An empty list is not a request to do nothing: it closes whatever is
  // open, as CloseChannelsPassesOverNumbersNotOpen shows.
  std::optional<RunTimeErrorSignal> closeNumbers(std::vector<std::int16_t> numbers) {
    return raisedBy([&] { closeChannels(rt, closeSite, numbers); });
  }

  // Declared before the run that is built on it, because members are constructed in declaration
  // order and destroyed in reverse: the platform must exist first and go last.
  FakePlatform platform;
  RunTime rt{platform};
};

// Follows one random-access channel from the creation of its file to the close and checks that
// nothing is written on the way: the file is as empty at the end as at the start.
TEST_F(ChannelsTest, RandomAccessOnMissingFileCreatesItEmpty) {
  openForRandom(rt, openSite, "userfile.dat", 9, 370);
  ASSERT_EQ(platform.files.count("/WORK/userfile.dat"), 1U);
  EXPECT_EQ(platform.fileText("userfile.dat"), "");
  // The creation handle is let go at once; only the channel's handle stays open.
  ASSERT_EQ(platform.events.size(), 1U);
  // Two opens succeeded, one to create and one for the channel, and one close was logged, which
  // leaves one handle.
  EXPECT_EQ(platform.openFiles, 1);
  const FileChannel* channel = rt.channels.find(9);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->channelNumber, 9);
  EXPECT_EQ(channel->channelMode, ChannelMode::RandomAccess);
  EXPECT_EQ(channel->recordLength, 370);
  // Records count from 1, so a channel that has read nothing stands before record 1.
  EXPECT_EQ(channel->nextRecord, 1);
  // The channel keeps its path in capitals while the platform keeps the name as it was given. Path
  // comparisons between channels work on the capitals and so ignore case.
  EXPECT_EQ(channel->pathName, "/WORK/USERFILE.DAT");
  // Reading and writing is the first access a random open tries. The narrower ones come only when
  // it is refused.
  EXPECT_EQ(platform.openFileOf(*channel->file).mode, AccessMode::ReadWrite);
  EXPECT_EQ(fileLength(rt, lengthSite, 9), 0);
  closeAllChannels(rt);
  EXPECT_EQ(rt.channels.find(9), nullptr);
  EXPECT_TRUE(platform.openFiles == 0);
  EXPECT_EQ(platform.fileText("userfile.dat"), "");
}

// Fixes the state that the buffering tests start from: an empty buffer of 512 bytes, column 0 and
// a cut still owed to the file.
TEST_F(ChannelsTest, OutputChannelStartsEmptyWithFullWidth) {
  openForOutput(rt, openSite, "AGESTATS.TXT", 1);
  const FileChannel* channel = rt.channels.find(1);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->channelMode, ChannelMode::SequentialOutput);
  EXPECT_EQ(channel->recordLength, 512);
  EXPECT_EQ(channel->outputBuffer.size(), 512U);
  EXPECT_EQ(channel->bufferCount, 0);
  EXPECT_EQ(channel->column, 0);
  EXPECT_EQ(channel->width, 255);
  // Opening does not shorten the file. The flag defers that to the first write-out or the close,
  // whichever comes first.
  EXPECT_TRUE(channel->truncatePending);
  EXPECT_EQ(channel->pathName, "/WORK/AGESTATS.TXT");
  EXPECT_EQ(platform.openFileOf(*channel->file).mode, AccessMode::WriteOnly);
}

// The checks before any platform call, in their order; none of them touches a file.
TEST_F(ChannelsTest, OpenChecksArgumentsInOrder) {
  // This file serves two purposes: channel 7 is the number in use, and its path is the one that
  // the last rows try to reach again for output.
  putFile("taken.dat", "");
  openForRandom(rt, openSite, "taken.dat", 7, 10);
  const int callsBefore = platform.fileCalls;
  struct Case {
    const char* name;
    bool output;
    std::int16_t number;
    std::int16_t recordLength;
    ErrorNumber expected;
  };
  // Rows with two faults pin the order. An empty name beats number 0, a malformed name beats both
  // number 0 and the number 7 in use, and the number in use beats record length 0. Record length
  // plays no part for output. The last three rows spell the path of channel 7 in other ways: other
  // case, a detour through "..", and in full.
  const Case cases[] = {
      {"", false, 9, 370, ErrorNumber::BadFileNameOrNumber},
      {"", true, 0, 0, ErrorNumber::BadFileNameOrNumber},
      {"bad*name", false, 0, 370, ErrorNumber::BadFileName},
      {"bad*name", true, 7, 0, ErrorNumber::BadFileName},
      {"a.dat", false, 0, 370, ErrorNumber::BadFileNameOrNumber},
      {"a.dat", false, 256, 370, ErrorNumber::BadFileNameOrNumber},
      {"a.dat", false, -9, 370, ErrorNumber::BadFileNameOrNumber},
      {"a.dat", true, 0, 0, ErrorNumber::BadFileNameOrNumber},
      {"a.dat", true, 256, 0, ErrorNumber::BadFileNameOrNumber},
      {"a.dat", false, 7, 0, ErrorNumber::FileAlreadyOpen},
      {"a.dat", true, 7, 0, ErrorNumber::FileAlreadyOpen},
      {"a.dat", false, 9, 0, ErrorNumber::IllegalFunctionCall},
      {"a.dat", false, 9, -2, ErrorNumber::IllegalFunctionCall},
      {"a.dat", false, 9, -32768, ErrorNumber::IllegalFunctionCall},
      {"TAKEN.DAT", true, 1, 0, ErrorNumber::FileAlreadyOpen},
      {"./sub/../taken.dat", true, 1, 0, ErrorNumber::FileAlreadyOpen},
      {"/WORK/taken.dat", true, 1, 0, ErrorNumber::FileAlreadyOpen},
  };
  // The rows share one run, which works only because a refused open leaves nothing behind. A row
  // that opened a channel by mistake would also disturb the rows after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.output ? " output" : " random") + " on " +
                 std::to_string(c.number));
    // The trace above names the row, since the failing expectation would otherwise look the same
    // for each of them.
    expectError(raisedBy([&] {
                  if (c.output) {
                    openForOutput(rt, openSite, c.name, c.number);
                  } else {
                    openForRandom(rt, openSite, c.name, c.number, c.recordLength);
                  }
                }),
                c.expected, openSite);
  }
  // Equal call counts show that the refusals came before the platform was asked. Comparing the
  // files alone would miss an open that was tried and undone.
  EXPECT_EQ(platform.fileCalls, callsBefore);
  EXPECT_EQ(platform.files.size(), 1U);
  // A refused open must not claim its number: only channel 7, opened before the table, is still
  // there.
  EXPECT_EQ(rt.channels.openNumbers(), std::vector<std::uint8_t>{7});
}

// The second name differs in case only. It is refused because the held path is compared in
// capitals.
TEST_F(ChannelsTest, OutputRefusesAPathThatAnOutputChannelHolds) {
  openForOutput(rt, openSite, "AGESTATS.TXT", 1);
  expectError(raisedBy([&] { openForOutput(rt, openSite, "agestats.txt", 2); }),
              ErrorNumber::FileAlreadyOpen, openSite);
  // Random access does not look for the path: only output channels refuse a shared file.
  openForRandom(rt, openSite, "AGESTATS.TXT", 2, 10);
  // Both channels now hold the same file, which the random open accepted although an output
  // channel had it first.
  EXPECT_EQ(rt.channels.openNumbers(), (std::vector<std::uint8_t>{1, 2}));
}

// Tries each kind of open on a number held by the other kind, so the refusal cannot depend on the
// mode of either channel.
TEST_F(ChannelsTest, OpenOnANumberInUseRefusesWhateverTheFile) {
  openForOutput(rt, openSite, "one.txt", 1);
  openForRandom(rt, openSite, "two.dat", 9, 370);
  expectError(raisedBy([&] { openForRandom(rt, openSite, "other.dat", 1, 370); }),
              ErrorNumber::FileAlreadyOpen, openSite);
  expectError(raisedBy([&] { openForOutput(rt, openSite, "other.txt", 9); }),
              ErrorNumber::FileAlreadyOpen, openSite);
  // The number has to be checked before a missing file is created, or a refused open would leave
  // an empty file on the disk.
  EXPECT_EQ(platform.files.count("/WORK/other.dat") + platform.files.count("/WORK/other.txt"), 0U);
  closeAllChannels(rt);
  EXPECT_TRUE(platform.openFiles == 0);
}

// Record n starts at (n - 1) * recordLength. With 128, record 2 covers bytes 128 to 255 of the
// 300, which lies wholly inside the file and needs no filling with zeros.
TEST_F(ChannelsTest, DefaultRecordLengthIs128) {
  putFile("u.dat", pattern(300));
  openForRandom(rt, openSite, "u.dat", 3, defaultRecordLength);
  EXPECT_EQ(rt.channels.find(3)->recordLength, 128);
  std::vector<std::uint8_t> record(128);
  readRecord(rt, readSite, 3, 2, record);
  const std::string expected = pattern(300).substr(128, 128);
  EXPECT_EQ(std::string(record.begin(), record.end()), expected);
  // The last record that starts below 4 GiB: its position 2^32 - 128 still fits 32 bits.
  std::vector<std::uint8_t> last(128, 0xAA);
  // The read lies far past the end of the 300 bytes and still succeeds. The 0xAA filling proves
  // that the zeros were put there by the read rather than found there.
  readRecord(rt, readSite, 3, 33554432, last);
  EXPECT_EQ(last, std::vector<std::uint8_t>(128, 0));
  std::vector<std::uint8_t> tooLong(129);
  // A destination may be shorter than the record but not longer: 129 bytes against a record length
  // of 128 is refused, even though the file has enough bytes.
  expectError(raisedBy([&] { readRecord(rt, readSite, 3, 1, tooLong); }),
              ErrorNumber::BadRecordLength, readSite);
}

// Sets up one channel for each kind of refusal: 9 with records of 370, 4 with the default 128 on
// the same file, and 1 for output, which cannot be read. Number 3 stays closed.
TEST_F(ChannelsTest, ReadRecordChecksInOrderBeforeReading) {
  putFile("u.dat", pattern(1000));
  openForRandom(rt, openSite, "u.dat", 9, 370);
  openForRandom(rt, openSite, "u.dat", 4, defaultRecordLength);
  openForOutput(rt, openSite, "r.txt", 1);
  const int callsBefore = platform.fileCalls;
  struct Case {
    std::int16_t number;
    std::int32_t record;
    std::size_t length;
    ErrorNumber expected;
  };
  // The order shown is record number below 1, then channel, then mode, then length. INT32_MIN with
  // 371 bytes fails on the record and not on the length, and 9999 bytes on the output channel fail
  // on the mode. The position must be computed in more than 32 bits: INT32_MAX on channel 9 would
  // otherwise wrap round and could look like a valid place.
  const Case cases[] = {
      {9, 0, 370, ErrorNumber::BadRecordNumber},
      {3, 0, 370, ErrorNumber::BadRecordNumber},  // before the channel is looked up
      {0, -1, 370, ErrorNumber::BadRecordNumber},
      {9, INT32_MIN, 371, ErrorNumber::BadRecordNumber},
      {3, 1, 370, ErrorNumber::BadFileNameOrNumber},
      {0, 1, 370, ErrorNumber::BadFileNameOrNumber},
      {256, 1, 370, ErrorNumber::BadFileNameOrNumber},
      {-1, 1, 370, ErrorNumber::BadFileNameOrNumber},
      {1, 1, 370, ErrorNumber::BadFileMode},
      {1, 1, 9999, ErrorNumber::BadFileMode},
      {9, 1, 371, ErrorNumber::BadRecordLength},
      {9, 11608021, 370, ErrorNumber::BadRecordNumber},  // 11608020 * 370 passes 2^32 - 1
      {9, INT32_MAX, 1, ErrorNumber::BadRecordNumber},
      {4, 33554433, 128, ErrorNumber::BadRecordNumber},  // 33554432 * 128 is 2^32 exactly
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("channel " + std::to_string(c.number) + " record " + std::to_string(c.record));
    // Filled with a value that a read would replace, so a refusal that had already cleared or
    // partly filled the destination would show.
    std::vector<std::uint8_t> destination(c.length, 0xAA);
    expectError(raisedBy([&] { readRecord(rt, readSite, c.number, c.record, destination); }),
                c.expected, readSite);
    EXPECT_EQ(destination, std::vector<std::uint8_t>(c.length, 0xAA));
  }
  EXPECT_EQ(platform.fileCalls, callsBefore);
  // A refused read must leave the next record alone. Otherwise the error would shift later reads
  // that rely on it.
  EXPECT_EQ(rt.channels.find(9)->nextRecord, 1);
}

// Bytes beyond the end of the file read as zeros without an error, whether the record straddles
// the end or starts behind it.
TEST_F(ChannelsTest, ReadRecordFillsPastTheEndWithZeros) {
  const std::string contents = pattern(1000);
  putFile("u.dat", contents);
  openForRandom(rt, openSite, "u.dat", 9, 370);
  struct Case {
    std::int32_t record;
    std::size_t length;
    std::string expected;
  };
  // With 1000 bytes and records of 370, record 3 starts at 740 and finds 260 bytes, so 110 zeros
  // follow. Record 4 starts at 1110, behind the end, and is zeros throughout. Record 11608020
  // starts at 4294967030, just below 2^32. The row of length 0 still counts as a read: it makes
  // its platform call and moves the next record on.
  const Case cases[] = {
      {1, 370, contents.substr(0, 370)},
      {2, 370, contents.substr(370, 370)},
      {3, 370, contents.substr(740) + std::string(110, '\0')},
      {4, 370, std::string(370, '\0')},
      {11608020, 370, std::string(370, '\0')},  // the last record that starts below 4 GiB
      {1, 20, contents.substr(0, 20)},          // shorter than the record, same position
      {3, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("record " + std::to_string(c.record));
    std::vector<std::uint8_t> destination(c.length, 0xAA);
    const int callsBefore = platform.fileCalls;
    readRecord(rt, readSite, 9, c.record, destination);
    EXPECT_EQ(std::string(destination.begin(), destination.end()), c.expected);
    EXPECT_EQ(platform.fileCalls, callsBefore + 1);  // one positioned read, nothing else
    // The next record follows the record asked for and not the bytes found. After record 11608020
    // it is 11608021, although reading that one would be refused.
    EXPECT_EQ(rt.channels.find(9)->nextRecord, c.record + 1);
  }
}

// A full buffer waits. It is written out when a further byte arrives or at the close, not at the
// moment the last free place is taken.
TEST_F(ChannelsTest, OutputReachesThePlatformInWritesOf512) {
  struct Case {
    std::size_t count;
    std::vector<std::size_t> writes;
  };
  // At 512 bytes the buffer is full and the close makes the only write. At 513 the last byte
  // pushes out the 512 before it and the close writes the remaining 1. With no bytes at all there
  // is no write, not even an empty one.
  const Case cases[] = {
      {0, {}},         {1, {1}},           {511, {511}},          {512, {512}},
      {513, {512, 1}}, {1024, {512, 512}}, {1025, {512, 512, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // The platform gathers sizes over the whole test, so each row starts its list afresh.
    platform.writeSizes.clear();
    // A file of its own for each case: a run takes no output twice in one file.
    const std::string name = "r" + std::to_string(c.count) + ".txt";
    // Longer than the largest output of the table, 1025 bytes, so a cut left out would leave X
    // bytes behind the new text in every row.
    putFile(name, std::string(3000, 'X'));
    openForOutput(rt, openSite, name, 1);
    const std::string text = pattern(c.count);
    EXPECT_FALSE(writeText(1, text).has_value());
    EXPECT_EQ(closeNumbers({1}), std::nullopt);
    EXPECT_EQ(platform.writeSizes, c.writes);
    // Nothing of the longer old file is left, and no end-of-file byte is added.
    EXPECT_EQ(platform.fileText(name), text);
    EXPECT_TRUE(platform.openFiles == 0);
  }
}

// Traces when the cut happens: 512 bytes only fill the buffer, and the next byte cuts the file and
// writes those 512 while it takes the first place in the emptied buffer itself.
TEST_F(ChannelsTest, OldContentsStayUntilTheFirstWriteOut) {
  putFile("r.txt", "old contents");
  openForOutput(rt, openSite, "r.txt", 1);
  EXPECT_FALSE(writeText(1, pattern(512)).has_value());
  EXPECT_EQ(platform.fileText("r.txt"), "old contents");
  EXPECT_FALSE(writeText(1, "z").has_value());
  // The "z" is missing here because it is still buffered; the close brings it out.
  EXPECT_EQ(platform.fileText("r.txt"), pattern(512));
  closeAllChannels(rt);
  EXPECT_EQ(platform.fileText("r.txt"), pattern(512) + "z");
}

// The cut is also owed when no byte was ever written, so the close has to make it. Without that,
// an empty report would leave the old one standing.
TEST_F(ChannelsTest, ClosingWithoutWritingLeavesAnEmptyFile) {
  putFile("r.txt", "old contents");
  openForOutput(rt, openSite, "r.txt", 1);
  closeAllChannels(rt);
  EXPECT_EQ(platform.fileText("r.txt"), "");
  EXPECT_TRUE(platform.writeSizes.empty());
}

// The column is a count in one byte, kept apart from the bytes themselves, which go to the file
// unchanged whatever they are.
TEST_F(ChannelsTest, ColumnCountsPrintableBytesAndResetsAtCarriageReturn) {
  struct Case {
    std::string bytes;
    std::uint8_t column;
  };
  // Values from 0x20 up count, including 0x7F, 0xDC and 0xFF; those below do not, and a carriage
  // return sets the column back to 0. So "ab\r\ncd" ends at 2. After 255 bytes the count is at its
  // largest, the 256th wraps it to 0 and the 257th makes it 1.
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"ab\r", 0},
      {"ab\r\ncd", 2},
      {"a\n\t\x01\x1F", 1},
      {"\x1A\x7F\xDC\xFF", 3},
      {std::string(255, 'x'), 255},
      {std::string(256, 'x'), 0},
      {std::string(257, '\xDC'), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // A file of its own for each case: a run takes no output twice in one file.
    const std::string name = "r" + std::to_string(&c - cases) + ".txt";
    // The name comes from the row's index in the table, reached by subtracting the table's start
    // from the row's address. The loop variable must therefore stay a reference, not a copy.
    openForOutput(rt, openSite, name, 1);
    EXPECT_FALSE(writeText(1, c.bytes).has_value());
    EXPECT_EQ(rt.channels.find(1)->column, c.column);
    // Passing column 255 neither changes the width nor breaks the line: the file text below has no
    // byte that was not handed over.
    EXPECT_EQ(rt.channels.find(1)->width, 255);
    closeAllChannels(rt);
    EXPECT_EQ(platform.fileText(name), c.bytes);
  }
}

// The length is asked of the platform, which knows nothing of buffered bytes, so they have to be
// written out first for the answer to count them.
TEST_F(ChannelsTest, FileLengthOfOutputChannelWritesOutFirst) {
  openForOutput(rt, openSite, "r.txt", 1);
  EXPECT_FALSE(writeText(1, pattern(700)).has_value());
  EXPECT_EQ(fileLength(rt, lengthSite, 1), 700);
  // The first 512 went out when byte 513 arrived, and the request for the length wrote the other
  // 188: 512 + 188 = 700.
  EXPECT_EQ(platform.writeSizes, (std::vector<std::size_t>{512, 188}));
  // The position stays at the end: what follows is appended.
  EXPECT_FALSE(writeText(1, "tail").has_value());
  closeAllChannels(rt);
  EXPECT_EQ(platform.fileText("r.txt"), pattern(700) + "tail");
  // The channel is closed by now, so number 1 is a valid number that is not open, while 0 lies
  // outside the range. Both end in the same error.
  expectError(raisedBy([&] { fileLength(rt, lengthSite, 1); }), ErrorNumber::BadFileNameOrNumber,
              lengthSite);
  expectError(raisedBy([&] { fileLength(rt, lengthSite, 0); }), ErrorNumber::BadFileNameOrNumber,
              lengthSite);
}

// The number is found here, unlike in the cases of a closed channel; it is the mode that refuses
// the byte.
TEST_F(ChannelsTest, WriteByteRefusesARandomAccessChannel) {
  openForRandom(rt, openSite, "u.dat", 9, 370);
  expectError(writeText(9, "a"), ErrorNumber::BadFileMode, writeSite);
}

// Bytes offered once count as gone when the write fails, but the channel stays usable and takes
// new output.
TEST_F(ChannelsTest, FailedWriteOutIsNotWrittenAgain) {
  openForOutput(rt, openSite, "r.txt", 1);
  EXPECT_FALSE(writeText(1, pattern(512)).has_value());
  // Counted from the present: the "z" finds the buffer full and causes two calls, the cut and then
  // the write.
  platform.failAtCall = platform.fileCalls + 2;  // the write after the cut
  platform.failWith = PlatformError::LockViolation;
  expectError(writeText(1, "z"), ErrorNumber::PermissionDenied, writeSite);
  ASSERT_NE(rt.channels.find(1), nullptr);
  // The 512 bytes were dropped with the failed write, and the "z" that caused it was not stored
  // either.
  EXPECT_EQ(rt.channels.find(1)->bufferCount, 0);
  EXPECT_FALSE(writeText(1, "y").has_value());
  closeAllChannels(rt);
  // The sizes include the failed attempt. A second try at the lost bytes would show as another
  // 512.
  EXPECT_EQ(platform.writeSizes, (std::vector<std::size_t>{512, 1}));
  EXPECT_EQ(platform.fileText("r.txt"), "y");
  EXPECT_TRUE(platform.openFiles == 0);
}

// The cut belongs to the first write-out only: once it has failed, the close writes the
// buffered bytes without cutting again.
TEST_F(ChannelsTest, FailedCutIsNotTriedAgain) {
  putFile("r.txt", pattern(1000));
  openForOutput(rt, openSite, "r.txt", 1);
  EXPECT_FALSE(writeText(1, std::string(512, 'n')).has_value());
  // One call ahead is the cut itself, so the write behind it is not reached in this operation.
  platform.failAtCall = platform.fileCalls + 1;
  platform.failWith = PlatformError::AccessDenied;
  platform.fileCallLog.clear();
  expectError(writeText(1, "z"), ErrorNumber::PathFileAccessError, writeSite);
  ASSERT_NE(rt.channels.find(1), nullptr);
  // The cut comes before the buffer is emptied, so its failure loses nothing: the 512 bytes still
  // wait, and only the "z" was not taken.
  EXPECT_EQ(rt.channels.find(1)->bufferCount, 512);
  EXPECT_EQ(closeNumbers({1}), std::nullopt);
  const std::string path = platform.fullPathOf("r.txt");
  // The log was emptied before the failing byte, so it holds the failed cut and the calls of the
  // close. A repeated cut would appear between the first entry and the write.
  EXPECT_EQ(platform.fileCallLog,
            (std::vector<std::string>{"cut " + path, "write " + path, "close " + path}));
  EXPECT_EQ(platform.writeSizes, std::vector<std::size_t>{512});
  EXPECT_TRUE(platform.openFiles == 0);
}

// A full disk is the one write failure here that also takes the channel away, so that later
// closing cannot meet the same full disk again.
TEST_F(ChannelsTest, DiskFullAtWriteOutReleasesTheChannel) {
  platform.diskCapacity = 600;
  openForOutput(rt, openSite, "r.txt", 1);
  const std::string text = pattern(1100);
  // Byte 513 writes out the first 512, which fit into 600. Byte 1025 writes out the next 512, of
  // which only 88 fit, and the error ends the text 75 bytes early.
  expectError(writeText(1, text), ErrorNumber::DiskFull, writeSite);
  EXPECT_EQ(rt.channels.find(1), nullptr);
  EXPECT_TRUE(platform.openFiles == 0);
  closeAllChannels(rt);
  // Sizes are those offered, not those stored: 1024 offered against the 600 in the file. The
  // closing after the error adds no third entry.
  EXPECT_EQ(platform.writeSizes, (std::vector<std::size_t>{512, 512}));
  EXPECT_EQ(platform.fileText("r.txt"), text.substr(0, 600));
}

// The same rule at the close: 300 bytes are offered once, 100 are stored and the remaining 200 are
// given up.
TEST_F(ChannelsTest, DiskFullAtCloseDropsTheRest) {
  platform.diskCapacity = 100;
  openForOutput(rt, openSite, "r.txt", 1);
  openForOutput(rt, openSite, "s.txt", 2);
  EXPECT_FALSE(writeText(1, pattern(300)).has_value());
  expectError(closeNumbers({1, 2}), ErrorNumber::DiskFull, closeSite);
  // The error ends the list at channel 1, which is gone all the same. Channel 2 was not reached
  // and is left for the closing below.
  EXPECT_EQ(rt.channels.openNumbers(), std::vector<std::uint8_t>{2});
  EXPECT_EQ(platform.fileText("r.txt"), pattern(100));
  closeAllChannels(rt);
  EXPECT_EQ(platform.writeSizes, std::vector<std::size_t>{300});
  EXPECT_TRUE(platform.openFiles == 0);
}

// Mixes open numbers with others to show that a close does not mind numbers that are out of range
// or not in use, unlike the reads and opens.
TEST_F(ChannelsTest, CloseChannelsPassesOverNumbersNotOpen) {
  openForOutput(rt, openSite, "a.txt", 1);
  openForRandom(rt, openSite, "b.dat", 9, 370);
  openForRandom(rt, openSite, "c.dat", 200, 370);
  // Taken before the close, because afterwards there is no channel left to ask for its handle.
  const int handle1 = FakePlatform::numberOf(*rt.channels.find(1)->file);
  const int handle9 = FakePlatform::numberOf(*rt.channels.find(9)->file);
  platform.events.clear();
  // 0, 256 and -3 are out of range, 2 is not open, and the second 9 was closed earlier in the same
  // list. What remains is 9 and then 1, closed in the order of the list and not of the numbers.
  EXPECT_EQ(closeNumbers({0, 9, 256, -3, 2, 1, 9}), std::nullopt);
  EXPECT_EQ(platform.events, (std::vector<std::string>{"close " + std::to_string(handle9),
                                                       "close " + std::to_string(handle1)}));
  EXPECT_EQ(rt.channels.openNumbers(), std::vector<std::uint8_t>{200});
  // With no numbers given, channel 200, which the list above left alone, is closed too. The same
  // call with nothing open, further down, is no error.
  EXPECT_EQ(closeNumbers({}), std::nullopt);
  EXPECT_TRUE(rt.channels.openNumbers().empty());
  EXPECT_TRUE(platform.openFiles == 0);
  EXPECT_EQ(closeNumbers({}), std::nullopt);
}

// The run remembers files it has opened beyond the life of their channels and knows them again
// under another name, so a link cannot lead output onto data the run has used.
TEST(ChannelFiles, OutputNeverReachesAFileTheRunOpenedBefore) {
  struct Case {
    const char* name;
    bool readOnly;           // the read-only attribute: the random open gets reading only
    bool readWriteRefused;   // reading and writing refused: the random open gets writing only
    AccessMode firstAccess;  // what the random open got
  };
  // The three rows cover the three accesses a random open can end with. The file has to be
  // remembered after each of them, whichever of its attempts succeeded.
  const Case cases[] = {
      {"read and written", false, false, AccessMode::ReadWrite},
      {"read only", true, false, AccessMode::ReadOnly},
      {"written only", false, true, AccessMode::WriteOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    fake.files["/WORK/user.dat"] = {bytesOf("user"), c.readOnly};
    fake.files["/WORK/other.txt"] = {bytesOf("other")};
    // Two names for two files: "link" leads to the one the run opens first, "elsewhere" to one it
    // has not touched, which must remain open to output.
    fake.links["/WORK/link"] = "/WORK/user.dat";
    fake.links["/WORK/elsewhere"] = "/WORK/other.txt";
    RunTime run{fake};
    if (c.readWriteRefused) {
      // Refuses the first call only, the open for reading and writing, so the open falls back to
      // writing only and succeeds.
      fake.failAtCall = 1;
      fake.failWith = PlatformError::AccessDenied;
    }
    openForRandom(run, openSite, "user.dat", 9, 370);
    EXPECT_EQ(fake.openFileOf(*run.channels.find(9)->file).mode, c.firstAccess);
    // The channel is closed before output is tried. Otherwise the name in use would already refuse
    // it as FileAlreadyOpen and the memory of the run would not be tested.
    closeAllChannels(run);
    for (const char* name : {"user.dat", "link", "/WORK/user.dat"}) {
      SCOPED_TRACE(name);
      expectError(raisedBy([&] { openForOutput(run, openSite, name, 1); }),
                  ErrorNumber::PathFileAccessError, openSite);
      // Refused by the open itself: no file was opened for writing, so none is closed.
      EXPECT_EQ(fake.fileCallLog.back(), "open /WORK/user.dat");
      EXPECT_TRUE(run.channels.openNumbers().empty());
      EXPECT_TRUE(fake.openFiles == 0);
      // Reading it again is no danger.
      openForRandom(run, openSite, name, 9, 370);
      closeAllChannels(run);
    }
    // A link as such is no reason to refuse: this file was not opened before, so it is opened, and
    // the close empties it.
    openForOutput(run, openSite, "elsewhere", 1);
    closeAllChannels(run);
    EXPECT_EQ(fake.fileText("user.dat"), "user");
    EXPECT_EQ(fake.fileText("other.txt"), "");
  }
}

// Output counts as an opening too, so a report finished earlier in the run cannot be overwritten
// by a second one of the same name.
TEST(ChannelFiles, AReportIsWrittenOncePerRunAndDevicesAsOftenAsAsked) {
  FakePlatform fake;
  fake.files["/WORK/nul"] = {{}, false, false, true};
  RunTime run{fake};
  openForOutput(run, openSite, "r.txt", 1);
  closeAllChannels(run);
  expectError(raisedBy([&] { openForOutput(run, openSite, "r.txt", 1); }),
              ErrorNumber::PathFileAccessError, openSite);
  // A device holds no data to lose: read or written before, it still takes the output.
  openForRandom(run, openSite, "nul", 9, 370);
  closeAllChannels(run);
  // Twice, because the first round only shows that an earlier random open does no harm; the second
  // shows that an earlier output does none either.
  for (int time = 0; time < 2; ++time) {
    openForOutput(run, openSite, "nul", 1);
    closeAllChannels(run);
  }
  EXPECT_TRUE(fake.openFiles == 0);
}

// The setting changes only which error is reported. In both passes the open fails, no handle stays
// and the contents are untouched.
TEST_F(ChannelsTest, SharingViolationIsPermissionDeniedOnlyWithExtendedErrors) {
  for (const bool extended : {true, false}) {
    SCOPED_TRACE(extended ? "extended errors" : "no extended errors");
    rt.settings.hasExtendedErrors = extended;
    putFile("held.dat", "x");
    // The lock stands against each attempt, so the random open runs through its fallbacks and
    // still ends in the sharing error.
    platform.files["/WORK/held.dat"].shareLocked = true;
    const ErrorNumber expected =
        extended ? ErrorNumber::PermissionDenied : ErrorNumber::PathFileAccessError;
    expectError(raisedBy([&] { openForRandom(rt, openSite, "held.dat", 9, 370); }), expected,
                openSite);
    expectError(raisedBy([&] { openForOutput(rt, openSite, "held.dat", 1); }), expected, openSite);
    EXPECT_TRUE(rt.channels.openNumbers().empty());
    EXPECT_TRUE(platform.openFiles == 0);
    EXPECT_EQ(platform.fileText("held.dat"), "x");
  }
}

// Shows the last fallback of a random open: with the two writing accesses refused by the
// attribute, reading alone is still enough for a channel.
TEST_F(ChannelsTest, ReadOnlyFileIsOpenedReadOnlyForRandomAccessOnly) {
  putFile("u.dat", pattern(400), true);
  openForRandom(rt, openSite, "u.dat", 9, 370);
  EXPECT_EQ(platform.openFileOf(*rt.channels.find(9)->file).mode, AccessMode::ReadOnly);
  std::vector<std::uint8_t> record(370);
  // Record 2 starts at byte 370 of 400, so 30 bytes come from the file and 340 are zeros.
  readRecord(rt, readSite, 9, 2, record);
  EXPECT_EQ(std::string(record.begin(), record.end()),
            pattern(400).substr(370) + std::string(340, '\0'));
  closeAllChannels(rt);
  expectError(raisedBy([&] { openForOutput(rt, openSite, "u.dat", 1); }),
              ErrorNumber::PathFileAccessError, openSite);
  EXPECT_TRUE(platform.openFiles == 0);
}

// The refusal must not be taken for a missing file, or the open would go on to create one under
// the directory's name. The empty file list at the end checks that.
TEST_F(ChannelsTest, NameThatIsADirectoryRefusesEveryAccess) {
  platform.directories.insert("/WORK/userfile.dat");
  expectError(raisedBy([&] { openForRandom(rt, openSite, "userfile.dat", 9, 370); }),
              ErrorNumber::PathFileAccessError, openSite);
  platform.directories.insert("/WORK/AGESTATS.TXT");
  expectError(raisedBy([&] { openForOutput(rt, openSite, "AGESTATS.TXT", 1); }),
              ErrorNumber::PathFileAccessError, openSite);
  EXPECT_TRUE(platform.openFiles == 0);
  EXPECT_TRUE(platform.files.empty());
}

// PathNotFound has to come from the first open. The fault table shows that the same failure at the
// creation is reported as PathFileAccessError, so a try at creating the file would change the
// error.
TEST_F(ChannelsTest, MissingDirectoryIsPathNotFound) {
  expectError(raisedBy([&] { openForRandom(rt, openSite, "none/userfile.dat", 9, 370); }),
              ErrorNumber::PathNotFound, openSite);
  expectError(raisedBy([&] { openForOutput(rt, openSite, "none/AGESTATS.TXT", 1); }),
              ErrorNumber::PathNotFound, openSite);
  EXPECT_TRUE(platform.files.empty());
}

// The same platform failure is reported differently for the two modes. One of the files exists and
// the other does not, but neither open gets as far as that.
TEST_F(ChannelsTest, NoFreeHandleDiffersByMode) {
  platform.maxHandles = 0;
  putFile("u.dat", "");
  expectError(raisedBy([&] { openForRandom(rt, openSite, "u.dat", 9, 370); }),
              ErrorNumber::PathFileAccessError, openSite);
  expectError(raisedBy([&] { openForOutput(rt, openSite, "r.txt", 1); }), ErrorNumber::TooManyFiles,
              openSite);
}

// One platform call of an operation fails; the error, and whether the channel survives.
enum class Scenario : std::uint8_t {
  OpenRandomExisting,  // calls: open read-write
  OpenRandomReadOnly,  // calls: open read-write, write-only (both refused), read-only
  OpenRandomMissing,   // calls: open (file not found), create, close, open again
  OpenOutputExisting,  // calls: open write-only
  OpenOutputMissing,   // calls: open (file not found), create, close, open again
  ReadRecord,          // calls: read
  LengthOfRandom,      // calls: length
  LengthOfOutput,      // 10 bytes buffered; calls: cut, write, length
  ByteAtFullBuffer,    // 512 bytes buffered, one more; calls: cut, write
  CloseOutput,         // 10 bytes buffered; calls: cut, write, close
  CloseRandom,         // calls: close
};

// One row of the fault table: the operation, which of its platform calls fails and how, and what
// must be left afterwards.
struct FaultCase {
  const char* name;
  Scenario scenario;
  int call;  // which platform call of the operation fails, counting from 1
  PlatformError failWith;
  // Empty when the operation recovers and succeeds in spite of the fault, for example by falling
  // back to a narrower access.
  std::optional<ErrorNumber> expected;
  // Asked of the number that the scenario uses, 1 for output and 9 for random access. A failed
  // read leaves the channel open; a failed close does not.
  bool channelOpenAfter;
  // Last and with a default, so that only the rows marked "no detail" need to give it.
  bool extendedErrors = true;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FaultCase. Without it a row would be printed as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

using S = Scenario;
using P = PlatformError;
using E = ErrorNumber;

// The call number must match the calls listed at each Scenario, so a change in the order of
// platform calls means new numbers here. Take "byte at full buffer: disk full": call 1 is the cut,
// call 2 the write, which fails; the error is DiskFull and the channel is gone. Without extended
// errors some causes merge: a creation denied access gives PathFileAccessError with them and
// TooManyFiles without.
const FaultCase faultCases[] = {
    {"path not found at open", S::OpenRandomExisting, 1, P::PathNotFound, E::PathNotFound, false},
    {"no handle at random open", S::OpenRandomExisting, 1, P::NoFreeHandle, E::PathFileAccessError,
     false},
    {"other at random open", S::OpenRandomExisting, 1, P::Other, E::PathFileAccessError, false},
    {"disk full at random open", S::OpenRandomExisting, 1, P::DiskFull, E::PathFileAccessError,
     false},
    {"not ready at open", S::OpenRandomExisting, 1, P::NotReady, E::DiskNotReady, false},
    {"unknown media at open", S::OpenRandomExisting, 1, P::UnknownMedia, E::DiskMediaError, false},
    {"device failure at open", S::OpenRandomExisting, 1, P::DeviceFailure, E::DeviceIoError, false},
    {"unknown unit at open", S::OpenRandomExisting, 1, P::UnknownUnit, E::DeviceUnavailable, false},
    {"write fault at open", S::OpenRandomExisting, 1, P::WriteFault, E::DeviceFault, false},
    {"write-protected read-write open falls to write-only", S::OpenRandomExisting, 1,
     P::WriteProtected, std::nullopt, true},
    {"denied read-write open falls to write-only", S::OpenRandomExisting, 1, P::AccessDenied,
     std::nullopt, true},
    {"sharing at read-write open falls to write-only", S::OpenRandomExisting, 1,
     P::SharingViolation, std::nullopt, true},
    {"file vanished: created, opened again", S::OpenRandomExisting, 1, P::FileNotFound,
     std::nullopt, true},
    {"read-only open denied", S::OpenRandomReadOnly, 3, P::AccessDenied, E::PathFileAccessError,
     false},
    {"read-only open lock violation", S::OpenRandomReadOnly, 3, P::LockViolation,
     E::PermissionDenied, false},
    {"read-only open lock violation, no detail", S::OpenRandomReadOnly, 3, P::LockViolation,
     E::PathFileAccessError, false, false},
    {"read-only open write-protected", S::OpenRandomReadOnly, 3, P::WriteProtected,
     E::PermissionDenied, false},
    {"read-only open not ready", S::OpenRandomReadOnly, 3, P::NotReady, E::DiskNotReady, false},
    {"read-only open no handle", S::OpenRandomReadOnly, 3, P::NoFreeHandle, E::PathFileAccessError,
     false},
    {"write-only open not ready", S::OpenRandomReadOnly, 2, P::NotReady, E::DiskNotReady, false},
    {"write-only open path not found", S::OpenRandomReadOnly, 2, P::PathNotFound, E::PathNotFound,
     false},
    {"creation: directory full", S::OpenRandomMissing, 2, P::DirectoryFull, E::TooManyFiles, false},
    {"creation: directory full, no detail", S::OpenRandomMissing, 2, P::DirectoryFull,
     E::TooManyFiles, false, false},
    {"creation: access denied", S::OpenRandomMissing, 2, P::AccessDenied, E::PathFileAccessError,
     false},
    {"creation: access denied, no detail", S::OpenRandomMissing, 2, P::AccessDenied,
     E::TooManyFiles, false, false},
    {"creation: sharing violation", S::OpenRandomMissing, 2, P::SharingViolation,
     E::PathFileAccessError, false},
    {"creation: sharing violation, no detail", S::OpenRandomMissing, 2, P::SharingViolation,
     E::TooManyFiles, false, false},
    {"creation: no handle", S::OpenRandomMissing, 2, P::NoFreeHandle, E::PathFileAccessError,
     false},
    {"creation: path not found", S::OpenRandomMissing, 2, P::PathNotFound, E::PathFileAccessError,
     false},
    {"creation: write-protected", S::OpenRandomMissing, 2, P::WriteProtected, E::PermissionDenied,
     false},
    {"creation: not ready", S::OpenRandomMissing, 2, P::NotReady, E::DiskNotReady, false},
    {"closing the created handle: not ready", S::OpenRandomMissing, 3, P::NotReady, E::DiskNotReady,
     false},
    {"closing the created handle: other", S::OpenRandomMissing, 3, P::Other, E::PathFileAccessError,
     false},
    {"open after creation: file not found again", S::OpenRandomMissing, 4, P::FileNotFound,
     E::PathFileAccessError, false},
    {"open after creation: denied, falls to write-only", S::OpenRandomMissing, 4, P::AccessDenied,
     std::nullopt, true},
    {"open after creation: no handle", S::OpenRandomMissing, 4, P::NoFreeHandle,
     E::PathFileAccessError, false},
    {"output open: path not found", S::OpenOutputExisting, 1, P::PathNotFound, E::PathNotFound,
     false},
    {"output open: no handle", S::OpenOutputExisting, 1, P::NoFreeHandle, E::TooManyFiles, false},
    {"output open: other", S::OpenOutputExisting, 1, P::Other, E::TooManyFiles, false},
    {"output open: denied", S::OpenOutputExisting, 1, P::AccessDenied, E::PathFileAccessError,
     false},
    {"output open: sharing", S::OpenOutputExisting, 1, P::SharingViolation, E::PermissionDenied,
     false},
    {"output open: lock", S::OpenOutputExisting, 1, P::LockViolation, E::PermissionDenied, false},
    {"output open: lock, no detail", S::OpenOutputExisting, 1, P::LockViolation,
     E::PathFileAccessError, false, false},
    {"output open: write-protected", S::OpenOutputExisting, 1, P::WriteProtected,
     E::PermissionDenied, false},
    {"output open: not ready", S::OpenOutputExisting, 1, P::NotReady, E::DiskNotReady, false},
    {"output creation: directory full", S::OpenOutputMissing, 2, P::DirectoryFull, E::TooManyFiles,
     false},
    {"output creation: denied", S::OpenOutputMissing, 2, P::AccessDenied, E::PathFileAccessError,
     false},
    {"output creation: denied, no detail", S::OpenOutputMissing, 2, P::AccessDenied,
     E::TooManyFiles, false, false},
    {"output creation: no handle", S::OpenOutputMissing, 2, P::NoFreeHandle, E::TooManyFiles,
     false},
    {"output creation: write-protected", S::OpenOutputMissing, 2, P::WriteProtected,
     E::PermissionDenied, false},
    {"output: closing the created handle fails", S::OpenOutputMissing, 3, P::Other, E::TooManyFiles,
     false},
    {"output: closing the created handle, device", S::OpenOutputMissing, 3, P::DeviceFailure,
     E::DeviceIoError, false},
    {"output open after creation: denied", S::OpenOutputMissing, 4, P::AccessDenied,
     E::PathFileAccessError, false},
    {"output open after creation: file not found", S::OpenOutputMissing, 4, P::FileNotFound,
     E::TooManyFiles, false},
    {"read: sharing", S::ReadRecord, 1, P::SharingViolation, E::PermissionDenied, true},
    {"read: sharing, no detail", S::ReadRecord, 1, P::SharingViolation, E::PathFileAccessError,
     true, false},
    {"read: lock", S::ReadRecord, 1, P::LockViolation, E::PermissionDenied, true},
    {"read: denied", S::ReadRecord, 1, P::AccessDenied, E::PathFileAccessError, true},
    {"read: other", S::ReadRecord, 1, P::Other, E::PathFileAccessError, true},
    {"read: not ready", S::ReadRecord, 1, P::NotReady, E::DiskNotReady, true},
    {"read: media", S::ReadRecord, 1, P::DeviceFailure, E::DeviceIoError, true},
    {"length: other", S::LengthOfRandom, 1, P::Other, E::BadRecordNumber, true},
    {"length: denied", S::LengthOfRandom, 1, P::AccessDenied, E::BadRecordNumber, true},
    {"length: not ready", S::LengthOfRandom, 1, P::NotReady, E::DiskNotReady, true},
    {"length of output: cut denied", S::LengthOfOutput, 1, P::AccessDenied, E::PathFileAccessError,
     true},
    {"length of output: cut sharing", S::LengthOfOutput, 1, P::SharingViolation,
     E::PermissionDenied, true},
    {"length of output: cut write-protected", S::LengthOfOutput, 1, P::WriteProtected,
     E::PermissionDenied, true},
    {"length of output: write lock", S::LengthOfOutput, 2, P::LockViolation, E::PermissionDenied,
     true},
    {"length of output: write other", S::LengthOfOutput, 2, P::Other, E::PathFileAccessError, true},
    {"length of output: write disk full", S::LengthOfOutput, 2, P::DiskFull, E::DiskFull, false},
    {"length of output: length fails", S::LengthOfOutput, 3, P::Other, E::BadRecordNumber, true},
    {"byte at full buffer: cut fails", S::ByteAtFullBuffer, 1, P::Other, E::PathFileAccessError,
     true},
    {"byte at full buffer: write-protected", S::ByteAtFullBuffer, 2, P::WriteProtected,
     E::PermissionDenied, true},
    {"byte at full buffer: not ready", S::ByteAtFullBuffer, 2, P::NotReady, E::DiskNotReady, true},
    {"byte at full buffer: write fault", S::ByteAtFullBuffer, 2, P::WriteFault, E::DeviceFault,
     true},
    {"byte at full buffer: disk full", S::ByteAtFullBuffer, 2, P::DiskFull, E::DiskFull, false},
    {"close output: cut fails", S::CloseOutput, 1, P::AccessDenied, E::PathFileAccessError, false},
    {"close output: cut not ready", S::CloseOutput, 1, P::NotReady, E::DiskNotReady, false},
    {"close output: write sharing", S::CloseOutput, 2, P::SharingViolation, E::PermissionDenied,
     false},
    {"close output: write disk full", S::CloseOutput, 2, P::DiskFull, E::DiskFull, false},
    {"close output: write-protected", S::CloseOutput, 2, P::WriteProtected, E::PermissionDenied,
     false},
    {"close output: close fails", S::CloseOutput, 3, P::Other, E::PathFileAccessError, false},
    {"close output: close disk full", S::CloseOutput, 3, P::DiskFull, E::DiskFull, false},
    {"close output: close device failure", S::CloseOutput, 3, P::DeviceFailure, E::DeviceIoError,
     false},
    {"close random: close fails", S::CloseRandom, 1, P::Other, E::PathFileAccessError, false},
    {"close random: close lock", S::CloseRandom, 1, P::LockViolation, E::PermissionDenied, false},
    {"close random: not ready", S::CloseRandom, 1, P::NotReady, E::DiskNotReady, false},
};

// Runs each row in three steps: prepare brings the channel to the state before the operation, the
// test arms the fault, and operate makes the one call that should meet it.
class ChannelFaultTest : public ChannelsTest, public ::testing::WithParamInterface<FaultCase> {
 protected:
  // Decides which channel number the test looks at. A new scenario for output must be added here,
  // or the test would look for its channel under 9 instead of 1.
  bool isOutput(Scenario scenario) const {
    return scenario == S::OpenOutputExisting || scenario == S::OpenOutputMissing ||
           scenario == S::LengthOfOutput || scenario == S::ByteAtFullBuffer ||
           scenario == S::CloseOutput;
  }

  // Must run before the fault is armed, since the opens made here are platform calls too and would
  // shift the count.
  void prepare(Scenario scenario) {
    switch (scenario) {
      case S::OpenRandomExisting:
      case S::OpenOutputExisting:
        putFile("f.dat", pattern(400));
        break;
      case S::OpenRandomReadOnly:
        // The attribute refuses both writing accesses, which makes the open for reading the third
        // call of the operation.
        putFile("f.dat", pattern(400), true);
        break;
      case S::OpenRandomMissing:
      case S::OpenOutputMissing:
        // Without a file the first open reports it missing, which is what starts the calls for
        // creation.
        break;
      case S::ReadRecord:
      case S::LengthOfRandom:
      case S::CloseRandom:
        putFile("f.dat", pattern(400));
        openForRandom(rt, openSite, "f.dat", 9, 370);
        break;
      case S::LengthOfOutput:
      case S::CloseOutput:
        putFile("f.dat", pattern(400));
        openForOutput(rt, openSite, "f.dat", 1);
        // Ten bytes stay in the buffer without a platform call, so the cut is still pending and
        // becomes call 1 of the operation.
        ASSERT_FALSE(writeText(1, "0123456789").has_value());
        buffered = 10;
        break;
      case S::ByteAtFullBuffer:
        putFile("f.dat", pattern(400));
        openForOutput(rt, openSite, "f.dat", 1);
        // Fills the buffer exactly, which writes nothing yet. The one byte that operate adds then
        // causes the cut and the write.
        ASSERT_FALSE(writeText(1, pattern(512)).has_value());
        buffered = 512;
        break;
    }
  }

  // Stays 0 where no output is prepared, so in those scenarios the test allows no written byte at
  // all.
  std::size_t buffered = 0;  // bytes handed to the channel before the fault

  // Returns the error together with the call site it must carry, so the test can check both
  // without knowing the scenario.
  std::pair<std::optional<RunTimeErrorSignal>, CallSite> operate(Scenario scenario) {
    // As long as the channel's records, so the read passes the length check and reaches the
    // platform.
    std::vector<std::uint8_t> record(370);
    switch (scenario) {
      case S::OpenRandomExisting:
      case S::OpenRandomReadOnly:
      case S::OpenRandomMissing:
        return {raisedBy([&] { openForRandom(rt, openSite, "f.dat", 9, 370); }), openSite};
      case S::OpenOutputExisting:
      case S::OpenOutputMissing:
        return {raisedBy([&] { openForOutput(rt, openSite, "f.dat", 1); }), openSite};
      case S::ReadRecord:
        return {raisedBy([&] { readRecord(rt, readSite, 9, 1, record); }), readSite};
      case S::LengthOfRandom:
        return {raisedBy([&] { fileLength(rt, lengthSite, 9); }), lengthSite};
      case S::LengthOfOutput:
        return {raisedBy([&] { fileLength(rt, lengthSite, 1); }), lengthSite};
      case S::ByteAtFullBuffer:
        return {writeText(1, "z"), writeSite};
      case S::CloseOutput:
        return {closeNumbers({1}), closeSite};
      case S::CloseRandom:
        return {closeNumbers({9}), closeSite};
    }
    // Each Scenario returns from the switch, so this serves only a value outside the enumeration.
    return {};
  }
};

// Beyond the error itself, checks for each row that no handle is left, that the closing at the end
// raises nothing more and that no byte goes to the platform twice.
TEST_P(ChannelFaultTest, EndsInItsErrorAndLeavesNoHandle) {
  const FaultCase& c = GetParam();
  rt.settings.hasExtendedErrors = c.extendedErrors;
  prepare(c.scenario);
  // Relative to the calls already made by prepare: after 1 such call, a row with call 2 arms call
  // 3.
  platform.failAtCall = platform.fileCalls + c.call;
  platform.failWith = c.failWith;
  const auto [error, site] = operate(c.scenario);
  // Guards against rows that pass for the wrong reason. A row that expects no error would succeed
  // just as well if its call number were too high for the fault to happen.
  EXPECT_GE(platform.fileCalls, platform.failAtCall) << "the fault was never reached";
  if (c.expected) {
    expectError(error, *c.expected, site);
  } else {
    // The message is built only if the expectation fails, and then there is an error to read, so
    // the access through the optional is valid.
    EXPECT_EQ(error, std::nullopt) << "raised " << errorText(error->number);
  }
  const std::int16_t number = isOutput(c.scenario) ? 1 : 9;
  EXPECT_EQ(rt.channels.find(number) != nullptr, c.channelOpenAfter);
  // The closing at the end meets only what survived, and offers no byte a second time.
  EXPECT_EQ(raisedBy([&] { closeAllChannels(rt); }), std::nullopt);
  EXPECT_TRUE(rt.channels.openNumbers().empty());
  EXPECT_TRUE(platform.openFiles == 0);
  const std::size_t offered =
      std::accumulate(platform.writeSizes.begin(), platform.writeSizes.end(), std::size_t{0});
  // With 10 bytes buffered, a second attempt after a failed write would offer 20. The bound is not
  // an equality, since a failed cut at the close leaves the bytes unoffered.
  EXPECT_LE(offered, buffered);
}

INSTANTIATE_TEST_SUITE_P(EveryCall, ChannelFaultTest, ::testing::ValuesIn(faultCases),
                         testing::CaseName{});

// The closing action of the ends writes out what an unfinished run left buffered.
TEST(ChannelsAtTheEnds, ErrorEndClosesOutputWithWhatWasWritten) {
  FakePlatform platform;
  const int exitCode = startUp(platform, [](RunTime& rt) {
    openForOutput(rt, openSite, "AGESTATS.TXT", 1);
    {
      // The inner block ends this service call before the read below begins, so the error is
      // reported at the read's address.
      const ServiceCall call(rt.callLocation, writeSite);
      // The view leaves out the terminating zero of the literal, which a loop over the literal
      // itself would also write.
      for (const char c : std::string_view("unfinished")) {
        writeByte(rt, *rt.channels.find(1), static_cast<std::uint8_t>(c));
      }
    }
    std::array<std::uint8_t, 4> record{};
    // Record 0 is refused before the channel is looked at, so the error is the record number and
    // not the mode of the output channel. The address in the message, 00B6, is that of readSite.
    readRecord(rt, readSite, 1, 0, record);
  });
  // An error that ends the run is told on standard output and not through the exit code.
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(platform.standardOutput,
            "\r\nBad record number in module KORVANTE at address 1000:00B6\r\n");
  EXPECT_EQ(platform.fileText("AGESTATS.TXT"), "unfinished");
  EXPECT_TRUE(platform.openFiles == 0);
}

// Here the program itself succeeds: its 14 bytes fit the buffer, and the disk is first asked for
// room when the end closes the channels.
TEST(ChannelsAtTheEnds, DiskFullAtTheNormalEndIsReportedOnce) {
  FakePlatform platform;
  platform.diskCapacity = 4;
  const int exitCode = startUp(platform, [](RunTime& rt) {
    openForOutput(rt, openSite, "AGESTATS.TXT", 1);
    openForRandom(rt, openSite, "userfile.dat", 9, 370);
    const ServiceCall call(rt.callLocation, writeSite);
    for (const char c : std::string_view("more than four")) {
      writeByte(rt, *rt.channels.find(1), static_cast<std::uint8_t>(c));
    }
  });
  EXPECT_EQ(exitCode, 0);
  // The service call is over by the time the end closes the channels, so the address is 0000 and
  // not that of writeSite. The single message shows that the closing after the error does not
  // raise it again.
  EXPECT_EQ(platform.standardOutput, "\r\nDisk full in module KORVANTE at address 1000:0000\r\n");
  EXPECT_EQ(platform.fileText("AGESTATS.TXT"), "more");
  // All 14 bytes were offered in one write, of which the disk took the first 4, and the rest was
  // not offered again.
  EXPECT_EQ(platform.writeSizes, std::vector<std::size_t>{14});
  // Covers the random channel 9 as well: the failure of channel 1 must not keep the other channel
  // from being closed.
  EXPECT_TRUE(platform.openFiles == 0);
}

}  // namespace
}  // namespace korvante
