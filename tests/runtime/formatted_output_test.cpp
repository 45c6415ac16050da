/*
 * Drives output statements step by step and compares the bytes that end up in the file. A
 * statement runs from beginOutput, which selects the channel, through an optional setTemplate and
 * its items, to an item with ItemEnd::LineEnd or a call of endOutput. Numbers are laid into the
 * template's fields of # signs, text is written as it is, and the place in the template carries
 * over from item to item. Further tests cover failing statements, a full disk, real files and
 * repeatChar, which builds text for such items.
 */
#include "runtime/formatted_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host_platform.h"
#include "runtime/channels.h"
#include "runtime/run_time.h"
#include "runtime/start_up.h"
#include "support/case_name.h"
#include "support/fake_platform.h"
#include "support/raised_error.h"
#include "support/scratch_directory.h"

#if !defined(_WIN32)
#include "support/posix/tmpfs_mount.h"
#endif

namespace korvante {
namespace {

using testing::FakePlatform;

// Each step has its own site, so the last four digits of a reported address name the step that
// failed: 1000:0040 is an item.
constexpr CallSite openSite{0x0010};
constexpr CallSite beginSite{0x0020};
constexpr CallSite templateSite{0x0030};
constexpr CallSite itemSite{0x0040};
constexpr CallSite endSite{0x0050};
constexpr CallSite repeatSite{0x0060};

const std::string reportName = "AGESTATS.TXT";
// The 12 is plain text; only the run of # signs is a field, here four wide. The blank after it
// belongs to the template and is written with the number.
const std::string bandTemplate = " 12 and under: #### ";
// The point counts as a place, so this field is four wide with one decimal.
const std::string averageTemplate = " Average Age : ##.#";

// A run-time with the report file open for output on channel 1.
class FormattedOutput : public ::testing::Test {
 protected:
  FormattedOutput() { openForOutput(rt, openSite, reportName, 1); }

  // Closes the channels and returns the whole file.
  std::string fileAfterClose() {
    // The channel may still hold bytes back, so the file is complete only after the close. That
    // makes this the last step of a test.
    closeAllChannels(rt);
    return fake.fileText(reportName);
  }

  // Declared before rt, which is built on it, and therefore also destroyed after it.
  FakePlatform fake;
  RunTime rt{fake};
};

// raisedBy hands the error back as a value, so a test can go on to inspect the state and the file
// after a failure.
void expectError(const std::function<void()>& action, ErrorNumber number, CallSite site) {
  testing::expectError(testing::raisedBy(action), number, site);
}

TEST_F(FormattedOutput, IntegerWithContinueWritesTheTextAfterTheFieldAndNoLineEnd) {
  beginOutput(rt, beginSite, 1);
  setTemplate(rt, templateSite, bandTemplate);
  // The 5 is set to the right as "   5", and since no other field follows, the template's last
  // blank goes out at once. Continue leaves the statement active until endOutput, which adds no
  // line end.
  writeIntegerItem(rt, itemSite, 5, ItemEnd::Continue);
  EXPECT_TRUE(rt.output.active);
  endOutput(rt, endSite);
  EXPECT_FALSE(rt.output.active);
  EXPECT_EQ(fileAfterClose(), " 12 and under:    5 ");
}

TEST_F(FormattedOutput, RealWithLineEnd) {
  beginOutput(rt, beginSite, 1);
  setTemplate(rt, templateSite, averageTemplate);
  // 12.25 is an exact tie and rounds up to 12.3. LineEnd finishes the statement by itself, without
  // endOutput.
  writeRealItem(rt, itemSite, 12.25, ItemEnd::LineEnd);
  EXPECT_FALSE(rt.output.active);
  EXPECT_EQ(fileAfterClose(), " Average Age : 12.3\r\n");
}

TEST_F(FormattedOutput, TextItems) {
  std::string everyByte;
  // Going to 300 covers each byte value, with 0 to 43 twice. NUL, CR and LF within the text must
  // reach the file unchanged.
  for (int i = 0; i < 300; ++i) everyByte.push_back(static_cast<char>(i % 256));
  beginOutput(rt, beginSite, 1);
  // Empty text is a valid item: here it yields a bare line end, and between "ab" and "cd" below it
  // adds nothing.
  writeTextItem(rt, itemSite, "", ItemEnd::LineEnd);
  beginOutput(rt, beginSite, 1);
  writeTextItem(rt, itemSite, "ab", ItemEnd::Continue);
  writeTextItem(rt, itemSite, "", ItemEnd::Continue);
  writeTextItem(rt, itemSite, "cd", ItemEnd::LineEnd);
  // 300 bytes, all byte values among them, stay one line: the width of 255 sets no limit.
  beginOutput(rt, beginSite, 1);
  writeTextItem(rt, itemSite, everyByte, ItemEnd::LineEnd);
  beginOutput(rt, beginSite, 1);
  writeTextItem(rt, itemSite, std::string(40, '\xDC'), ItemEnd::LineEnd);
  EXPECT_EQ(fileAfterClose(),
            "\r\nabcd\r\n" + everyByte + "\r\n" + std::string(40, '\xDC') + "\r\n");
}

TEST_F(FormattedOutput, SecondItemOfAOneFieldTemplateRepeatsItsLeadingText) {
  beginOutput(rt, beginSite, 1);
  setTemplate(rt, templateSite, "n=## ");
  // Each item writes "n=", its number and the closing blank, then the template starts over. 12.5
  // rounds to 13, not to the even 12, and the minus sign of -7 takes one of the two places.
  writeIntegerItem(rt, itemSite, 5, ItemEnd::Continue);
  writeRealItem(rt, itemSite, 12.5, ItemEnd::Continue);
  writeIntegerItem(rt, itemSite, -7, ItemEnd::LineEnd);
  EXPECT_EQ(fileAfterClose(), "n= 5 n=13 n=-7 \r\n");
}

TEST_F(FormattedOutput, ItemsTakeTheFieldsInTurn) {
  beginOutput(rt, beginSite, 1);
  setTemplate(rt, templateSite, "[##.#|###] ");
  // After its number an item also writes the text up to the next field: 1.25 gives "[ 1.3|", then
  // 42 fills the second field and adds "] ".
  writeRealItem(rt, itemSite, 1.25, ItemEnd::Continue);
  writeIntegerItem(rt, itemSite, 42, ItemEnd::Continue);
  // The third item starts the template again and stops before its second field.
  writeIntegerItem(rt, itemSite, 3, ItemEnd::LineEnd);
  // An integer in a field with a point gets decimals, so 3 becomes 3.0. The line end comes right
  // after the bar, and the rest of the template is not written.
  EXPECT_EQ(fileAfterClose(), "[ 1.3| 42] [ 3.0|\r\n");
}

TEST_F(FormattedOutput, TemplateLastsForItsStatementOnly) {
  beginOutput(rt, beginSite, 1);
  setTemplate(rt, templateSite, "a# b# ");
  // Writes "a1 b" and stops before the second field, which the next template then discards.
  writeIntegerItem(rt, itemSite, 1, ItemEnd::Continue);
  // A new template starts at its first character, whatever was pending.
  setTemplate(rt, templateSite, "c#.# ");
  writeIntegerItem(rt, itemSite, 2, ItemEnd::Continue);
  endOutput(rt, endSite);
  beginOutput(rt, beginSite, 1);
  // The signs in a text item are neither a template nor fields. The number after it fails because
  // the template of the previous statement is gone.
  writeTextItem(rt, itemSite, "#.#", ItemEnd::Continue);
  expectError([&] { writeIntegerItem(rt, itemSite, 3, ItemEnd::LineEnd); },
              ErrorNumber::IllegalFunctionCall, itemSite);
  EXPECT_EQ(fileAfterClose(), "a1 bc2.0 #.#");
}

TEST_F(FormattedOutput, TheReportsLinesThroughTheStatements) {
  // 1234 just fills the four places. 12345 and -32768 do not fit, and are written whole after a
  // percent sign instead of being cut.
  const std::vector<std::int16_t> counts{0, 5, 1234, 12345, -32768};
  std::string expected;
  for (const std::int16_t count : counts) {
    beginOutput(rt, beginSite, 1);
    setTemplate(rt, templateSite, bandTemplate);
    writeIntegerItem(rt, itemSite, count, ItemEnd::Continue);
    endOutput(rt, endSite);
    beginOutput(rt, beginSite, 1);
    // This second statement continues the same line, since endOutput left it open.
    writeTextItem(rt, itemSite, repeatChar(rt, repeatSite, 2, "\xDC"), ItemEnd::LineEnd);
  }
  // The double nearest to 67.85 lies just below the tie and gives 67.8. 99.95 rounds up to 100.0,
  // five characters for four places, so the width has to be judged after rounding.
  for (const double average : {7.0, 67.85, 99.95, 32767.0}) {
    beginOutput(rt, beginSite, 1);
    setTemplate(rt, templateSite, averageTemplate);
    writeRealItem(rt, itemSite, average, ItemEnd::LineEnd);
  }
  EXPECT_EQ(fileAfterClose(),
            " 12 and under:    0 \xDC\xDC\r\n"
            " 12 and under:    5 \xDC\xDC\r\n"
            " 12 and under: 1234 \xDC\xDC\r\n"
            " 12 and under: %12345 \xDC\xDC\r\n"
            " 12 and under: %-32768 \xDC\xDC\r\n"
            " Average Age :  7.0\r\n"
            " Average Age : 67.8\r\n"
            " Average Age : %100.0\r\n"
            " Average Age : %32767.0\r\n");
}

TEST_F(FormattedOutput, NonFiniteRealIsWrittenAfterAPercentSign) {
  beginOutput(rt, beginSite, 1);
  setTemplate(rt, templateSite, "x=##.# ");
  // The template's text is still written around a value without digits: "x=", then "%-INF", then
  // the blank. Only the infinity has a sign here.
  writeRealItem(rt, itemSite, -std::numeric_limits<double>::infinity(), ItemEnd::Continue);
  writeRealItem(rt, itemSite, std::numeric_limits<double>::quiet_NaN(), ItemEnd::LineEnd);
  EXPECT_EQ(fileAfterClose(), "x=%-INF x=%NAN \r\n");
}

// Each failure of a statement, on a file that already holds a finished line: the error
// names the program's call, and the file holds exactly what was written before it.
struct FailureCase {
  const char* name;
  std::function<void(RunTime&)> statement;
  ErrorNumber error;
  CallSite site;
  // What the failing statement adds behind the "before" line; empty if it fails before its first
  // byte.
  std::string written;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

class StatementFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StatementFailure, RaisesAndKeepsWhatWasWritten) {
  const FailureCase& c = GetParam();
  FakePlatform fake;
  RunTime rt(fake);
  openForOutput(rt, openSite, reportName, 1);
  beginOutput(rt, beginSite, 1);
  writeTextItem(rt, itemSite, "before", ItemEnd::LineEnd);
  expectError([&] { c.statement(rt); }, c.error, c.site);
  // The cases fail at the start of a statement, in the middle or after its end, and abandoning
  // must work after each of them. There is no startUp here to do it.
  abandonOutput(rt);
  EXPECT_FALSE(rt.output.active);
  closeAllChannels(rt);
  EXPECT_EQ(fake.fileText(reportName), "before\r\n" + c.written);
}

// setTemplate takes a bad template without complaint; the error comes when the item looks for a
// field, so these cases expect itemSite. Text passed during that search is already written, which
// is why " Total: none. " reaches the file although the item fails.
void numberUnder(RunTime& rt, std::string_view templateText) {
  beginOutput(rt, beginSite, 1);
  setTemplate(rt, templateSite, templateText);
  writeIntegerItem(rt, itemSite, 5, ItemEnd::LineEnd);
}

// The width includes the point: these 25 signs are refused, and so are 23 signs, a point and one
// more sign, which also make 25 characters.
const std::string tooWide(25, '#');

INSTANTIATE_TEST_SUITE_P(
    Table, StatementFailure,
    ::testing::Values(
        FailureCase{"ChannelZero", [](RunTime& rt) { beginOutput(rt, beginSite, 0); },
                    ErrorNumber::BadFileNameOrNumber, beginSite, ""},
        FailureCase{"ChannelNegative", [](RunTime& rt) { beginOutput(rt, beginSite, -1); },
                    ErrorNumber::BadFileNameOrNumber, beginSite, ""},
        FailureCase{"Channel256", [](RunTime& rt) { beginOutput(rt, beginSite, 256); },
                    ErrorNumber::BadFileNameOrNumber, beginSite, ""},
        FailureCase{"Channel257IsNotChannel1", [](RunTime& rt) { beginOutput(rt, beginSite, 257); },
                    ErrorNumber::BadFileNameOrNumber, beginSite, ""},
        FailureCase{"ChannelNotOpen", [](RunTime& rt) { beginOutput(rt, beginSite, 2); },
                    ErrorNumber::BadFileNameOrNumber, beginSite, ""},
        FailureCase{"ChannelClosedDuringTheStatement",
                    [](RunTime& rt) {
                      // The channel is open at the start and closed halfway. "cut" is kept, and
                      // the next item fails; it borrows templateSite so that the error can be told
                      // from one of the first item.
                      beginOutput(rt, beginSite, 1);
                      writeTextItem(rt, itemSite, "cut", ItemEnd::Continue);
                      closeChannels(rt, endSite, std::vector<std::int16_t>{1});
                      writeTextItem(rt, templateSite, "lost", ItemEnd::LineEnd);
                    },
                    ErrorNumber::BadFileNameOrNumber, templateSite, "cut"},
        FailureCase{"ItemAfterTheStatementEnded",
                    [](RunTime& rt) {
                      // LineEnd ends the statement and its hold on the channel, so a further item
                      // without a new beginOutput fails like one on a bad channel number.
                      beginOutput(rt, beginSite, 1);
                      writeTextItem(rt, itemSite, "done", ItemEnd::LineEnd);
                      writeTextItem(rt, templateSite, "lost", ItemEnd::LineEnd);
                    },
                    ErrorNumber::BadFileNameOrNumber, templateSite, "done\r\n"},
        FailureCase{"EmptyTemplate", [](RunTime& rt) { numberUnder(rt, ""); },
                    ErrorNumber::IllegalFunctionCall, itemSite, ""},
        FailureCase{"NoTemplate",
                    [](RunTime& rt) {
                      beginOutput(rt, beginSite, 1);
                      writeRealItem(rt, itemSite, 1.0, ItemEnd::LineEnd);
                    },
                    ErrorNumber::IllegalFunctionCall, itemSite, ""},
        FailureCase{"TemplateWithoutField", [](RunTime& rt) { numberUnder(rt, " Total: none. "); },
                    ErrorNumber::IllegalFunctionCall, itemSite, " Total: none. "},
        FailureCase{"FieldTooWide",
                    [](RunTime& rt) { numberUnder(rt, " Sum: " + tooWide + " end"); },
                    ErrorNumber::IllegalFunctionCall, itemSite, " Sum: "},
        FailureCase{"FieldTooWideWithPoint",
                    [](RunTime& rt) { numberUnder(rt, "=" + std::string(23, '#') + ".#"); },
                    ErrorNumber::IllegalFunctionCall, itemSite, "="},
        // The scan after the number meets the wide field: the number and the text up to
        // the field are out, no line end.
        FailureCase{"FieldTooWideAfterTheNumber",
                    [](RunTime& rt) { numberUnder(rt, "a# b" + tooWide); },
                    ErrorNumber::IllegalFunctionCall, itemSite, "a5 b"}),
    testing::CaseName{});

// A write-out that the disk cannot take ends the item there; the file holds what the
// platform took, and the end of the run adds nothing.
TEST(WriteOutFailure, DiskFullInTheMiddleOfAnItem) {
  FakePlatform fake;
  fake.diskCapacity = 100;
  std::string text;
  for (int i = 0; i < 600; ++i) text.push_back(static_cast<char>('a' + i % 26));
  const int code = startUp(fake, [&](RunTime& rt) {
    openForOutput(rt, openSite, reportName, 1);
    beginOutput(rt, beginSite, 1);
    writeTextItem(rt, itemSite, "before", ItemEnd::LineEnd);
    beginOutput(rt, beginSite, 1);
    writeTextItem(rt, itemSite, text, ItemEnd::LineEnd);
  });
  EXPECT_EQ(code, 0);
  // The first line takes 8 of the 100 bytes, so 92 of the text's 600 fit.
  EXPECT_EQ(fake.fileText(reportName), ("before\r\n" + text).substr(0, 100));
  // Address 0040 shows that the item itself met the full disk, not the closing. The closing must
  // not add a second report.
  EXPECT_EQ(fake.standardOutput, "\r\nDisk full in module KORVANTE at address 1000:0040\r\n");
}

// Lines of 100 bytes, each numbered through a template: "line   7: HHH...H" CR LF.
void writeNumberedLines(RunTime& rt, int count) {
  for (int i = 1; i <= count; ++i) {
    beginOutput(rt, beginSite, 1);
    // The template gives 10 bytes, "line ", three places and ": ". With 88 letters and the line
    // end of 2 that makes 100.
    setTemplate(rt, templateSite, "line ###: ");
    writeIntegerItem(rt, itemSite, static_cast<std::int16_t>(i), ItemEnd::Continue);
    writeTextItem(rt, itemSite, std::string(88, static_cast<char>('A' + i % 26)), ItemEnd::LineEnd);
  }
}

// Builds the expected bytes without the run-time, padding the number by hand. The count must stay
// below 1000: with four digits the unsigned 3 - number.size() would wrap to a huge length.
std::string numberedLines(int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) {
    const std::string number = std::to_string(i);
    bytes += "line " + std::string(3 - number.size(), ' ') + number + ": " +
             std::string(88, static_cast<char>('A' + i % 26)) + "\r\n";
  }
  return bytes;
}

TEST(RealFile, StatementsReachTheFileWithTheClose) {
  const testing::ScratchDirectory scratch;
  HostPlatform platform;
  RunTime rt(platform);
  openForOutput(rt, openSite, scratch.pathOf(reportName), 1);
  writeNumberedLines(rt, 12);
  // The file is read back from disk and not through the channel, so the close has to come first.
  closeAllChannels(rt);
  EXPECT_EQ(scratch.readFile(reportName), numberedLines(12));
}

#if !defined(_WIN32)
// A tmpfs of one page, mounted for the test and always unmounted.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // Where the mount cannot be made the test is skipped with the reason instead of failing, and a
    // skip in SetUp keeps the test body from running.
    if (!mount.mounted()) GTEST_SKIP() << mount.whyNot();
  }

  // The order of these members matters: the directory must exist before something is mounted on
  // it, and destruction in reverse order unmounts before the directory goes.
  const testing::ScratchDirectory scratch;
  const testing::TmpfsMount mount{scratch.path(), "size=4k"};
};

TEST_F(FullDisk, ItemStopsAtTheFullDiskAndTheFileKeepsWhatItTook) {
  HostPlatform platform;
  RunTime rt(platform);
  openForOutput(rt, openSite, scratch.pathOf(reportName), 1);
  // 60 lines are 6000 bytes for a disk of 4096, so 40 lines fit whole and the 41st breaks off
  // after 96 bytes.
  expectError([&] { writeNumberedLines(rt, 60); }, ErrorNumber::DiskFull, itemSite);
  // The error end's steps: the statement is abandoned, the channels are closed.
  abandonOutput(rt);
  closeAllChannels(rt);
  EXPECT_EQ(scratch.readFile(reportName), numberedLines(60).substr(0, 4096));
}
#endif  // a tmpfs needs Linux

TEST_F(FormattedOutput, RecordChannelIsTheWrongMode) {
  // Channel 9 is open, so the error must be about its mode and not its number, and the refused
  // statement must not become active.
  openForRandom(rt, openSite, "userfile.dat", 9, 370);
  expectError([&] { beginOutput(rt, beginSite, 9); }, ErrorNumber::BadFileMode, beginSite);
  EXPECT_FALSE(rt.output.active);
}

TEST(RepeatChar, CopiesOfTheFirstByte) {
  FakePlatform fake;
  RunTime rt(fake);
  struct Case {
    std::int16_t count;
    std::string text;
    std::string expected;
  };
  // Only the first byte of the text counts. The NUL case passes an explicit length because a plain
  // literal would end at the NUL. 32767 is the largest count that 16 bits with a sign can hold.
  const std::vector<Case> cases{
      {0, "x", ""},
      {3, "ab", "aaa"},
      {1, "\xDC", "\xDC"},
      {40, "\xDC", std::string(40, '\xDC')},
      {2, std::string("\0z", 2), std::string(2, '\0')},
      {32767, "-", std::string(32767, '-')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(repeatChar(rt, repeatSite, c.count, c.text), c.expected) << c.count;
  }
}

TEST(RepeatChar, EmptyTextOrNegativeCount) {
  FakePlatform fake;
  RunTime rt(fake);
  // A count of 0 is fine with text, as above, but {0, ""} is refused: the text is checked even
  // when nothing would be copied.
  const std::vector<std::pair<std::int16_t, std::string>> cases{
      {-1, "a"}, {-32768, "a"}, {0, ""}, {5, ""}, {-1, ""}};
  for (const auto& c : cases) {
    expectError([&] { repeatChar(rt, repeatSite, c.first, c.second); },
                ErrorNumber::IllegalFunctionCall, repeatSite);
  }
}

// At an error the end of the run abandons the statement: nothing more of it is written,
// no line end is added, and what was written reaches the file with the closing.
TEST(ErrorAction, AbandonsTheStatementAndKeepsWhatWasWritten) {
  FakePlatform fake;
  const int code = startUp(fake, [](RunTime& rt) {
    openForOutput(rt, openSite, reportName, 1);
    beginOutput(rt, beginSite, 1);
    writeTextItem(rt, itemSite, "line", ItemEnd::LineEnd);
    beginOutput(rt, beginSite, 1);
    setTemplate(rt, templateSite, bandTemplate);
    writeIntegerItem(rt, itemSite, 0, ItemEnd::Continue);
    // Fails between two items of an open statement, so the file ends with the blank after the 0
    // and has no line end there.
    repeatChar(rt, repeatSite, -1, "\xDC");
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(fake.fileText(reportName), "line\r\n 12 and under:    0 ");
  EXPECT_EQ(fake.standardOutput,
            "\r\nIllegal function call in module KORVANTE at address 1000:0060\r\n");
}

TEST_F(FormattedOutput, AbandonedStatementLeavesNoChannelSelected) {
  beginOutput(rt, beginSite, 1);
  setTemplate(rt, templateSite, "#");
  // A text item leaves a waiting template alone: the # is not written, and the file holds just
  // "part".
  writeTextItem(rt, itemSite, "part", ItemEnd::Continue);
  abandonOutput(rt);
  EXPECT_FALSE(rt.output.active);
  EXPECT_FALSE(rt.output.templateText.has_value());
  expectError([&] { writeTextItem(rt, itemSite, "more", ItemEnd::LineEnd); },
              ErrorNumber::BadFileNameOrNumber, itemSite);
  EXPECT_EQ(fileAfterClose(), "part");
}

}  // namespace
}  // namespace korvante
