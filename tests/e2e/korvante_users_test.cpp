// End-to-end runs of the built korvante-users: whole outputs compared byte for byte, the
// listing's summary against the report the built korvante writes for the same file and day,
// and every directory left as it was by a listing.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/directory_snapshot.h"
#include "support/expected_report.h"
#include "support/posix/tmpfs_mount.h"
#include "support/run_binary.h"
#include "support/scratch_directory.h"
#include "tools/user_file_list.h"
#if defined(_WIN32)
#include "platform/win32/win32_utf8_text.h"
#endif

namespace korvante {
namespace {

using testing::RunOptions;
using testing::RunResult;
using testing::ScratchDirectory;
using tools::UserEntry;

// Opened in binary, so that the bytes come through unchanged on Windows too. A file that cannot be
// opened gives an empty string rather than an error, and the comparison that uses it has to catch
// that.
std::string readSource(const std::string& name) {
  std::ifstream file(std::string(KORVANTE_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// A text of LF lines as the tool writes it to a file or a pipe: on Windows a text file's CR LF.
std::string redirected(const std::string& lines) {
#if defined(_WIN32)
  std::string text;
  for (const char character : lines) {
    // Puts a CR before each LF, so "a\n" becomes "a\r\n". The text must not hold CR LF already;
    // for that reason the CSV texts, which do, are compared without this function.
    if (character == '\n') text.push_back('\r');
    text.push_back(character);
  }
  return text;
#else
  return lines;
#endif
}

// tool() runs korvante-users in the fixture's directory, and korvante() runs the main program in a
// directory the caller names, so that the report of one cannot appear among the files of the
// other.
class KorvanteUsers : public ::testing::Test {
 protected:
  void SetUp() override {
    // The path is an empty string when the tool was not built. Skipping in SetUp keeps the test
    // body from running, so no test starts a program without a name.
    if (std::string(KORVANTE_USERS_BINARY).empty()) {
      GTEST_SKIP() << "korvante-users is not built (KORVANTE_BUILD_TOOLS is off)";
    }
  }

  RunResult tool(std::vector<std::string> arguments) const {
    RunOptions options;
    options.binary = KORVANTE_USERS_BINARY;
    options.directory = dir.path();
    options.arguments = std::move(arguments);
    // With UTC fixed, the tool's default day is the date that todayAt(0) gives the test.
    options.environment = {{"TZ", "UTC0"}};
    return testing::runBinary(options);
  }

  RunResult korvante(const ScratchDirectory& where) const {
    RunOptions options;
    options.directory = where.path();
    // NO87 gets no text, because the summary test takes whatever korvante prints for its error
    // line.
    options.environment = {{"TZ", "UTC0"}, {"NO87", std::nullopt}};
    return testing::runBinary(options);
  }

  ScratchDirectory dir;
};

// The listing of examples/userfile.dat for one fixed day. Record 1 has its birthday the day after
// and is still 33. Eight users are counted with ages adding up to 276, so the average is 34.5; one
// of eight gives 6.25 blocks, drawn as 6, and two give 12.5, drawn as 12.
const std::string exampleTable =
    "The records of userfile.dat as korvante reads them on 2024-03-15:\n"
    "\n"
    "record  year  month  day  inclusion  age  verdict\n"
    "     1  1990      3   16          1   33  band 5: 30 to 39\n"
    "     2  2012      1    9          1   12  band 1: 7 to 12\n"
    "     3  1958     11   30          1   65  band 8: 60 and over\n"
    "     4  2003      7    4          1   20  band 3: 18 to 24\n"
    "     5  1979      5   21          1   44  band 6: 40 to 49\n"
    "     6  2015      9   12          1    8  band 1: 7 to 12\n"
    "     7  1944      2   29          1   80  band 8: 60 and over\n"
    "     8  2020      6    1          1    3  under 7\n"
    "     9  1986     12   24          0   37  excluded\n"
    "    10  2009     10   10          1   14  band 2: 13 to 17\n"
    "\n"
    " Age Breakdown\n"
    "\n"
    " 12 and under:    2 \u2584\u2584\u2584\u2584\u2584\u2584\u2584\u2584\u2584\u2584\u2584\u2584\n"
    " 13 to 17    :    1 \u2584\u2584\u2584\u2584\u2584\u2584\n"
    " 18 to 24    :    1 \u2584\u2584\u2584\u2584\u2584\u2584\n"
    " 25 to 29    :    0 \n"
    " 30 to 39    :    1 \u2584\u2584\u2584\u2584\u2584\u2584\n"
    " 40 to 49    :    1 \u2584\u2584\u2584\u2584\u2584\u2584\n"
    " 50 to 59    :    0 \n"
    " 60 and over :    2 \u2584\u2584\u2584\u2584\u2584\u2584\u2584\u2584\u2584\u2584\u2584\u2584\n"
    "\n"
    " Average Age : 34.5\n";

// The same ten records as in the table. The CSV lines end in CR LF on each platform, there is no
// summary, and the band stays empty for a record that is not counted.
const std::string exampleCsv =
    "record,birth_year,birth_month,birth_day,inclusion,age,status,band\r\n"
    "1,1990,3,16,1,33,counted,5\r\n"
    "2,2012,1,9,1,12,counted,1\r\n"
    "3,1958,11,30,1,65,counted,8\r\n"
    "4,2003,7,4,1,20,counted,3\r\n"
    "5,1979,5,21,1,44,counted,6\r\n"
    "6,2015,9,12,1,8,counted,1\r\n"
    "7,1944,2,29,1,80,counted,8\r\n"
    "8,2020,6,1,1,3,under 7,\r\n"
    "9,1986,12,24,0,37,excluded,\r\n"
    "10,2009,10,10,1,14,counted,2\r\n";

TEST_F(KorvanteUsers, MakeThenListTheExample) {
  dir.writeFile("users.txt", readSource("examples/users.txt"));
  const RunResult made = tool({"make", "users.txt", "userfile.dat"});
  EXPECT_EQ(made.exitCode, 0);
  EXPECT_EQ(made.standardOutput + made.standardError, "");
  const std::string example = readSource("examples/userfile.dat");
  // Stops the test on a difference, since the two listings below are expected for exactly these
  // bytes.
  ASSERT_EQ(dir.readFile("userfile.dat"), example);

  // Taken after the making, so that what follows covers the listings alone.
  const std::string before = testing::directorySnapshot(dir.path());
  // Names no file and so relies on the default, userfile.dat, while the CSV run below names it.
  const RunResult table = tool({"list", "--date", "2024-03-15"});
  EXPECT_EQ(table.exitCode, 0);
  EXPECT_EQ(table.standardOutput, redirected(exampleTable));
  EXPECT_EQ(table.standardError, "");
  const RunResult csv = tool({"list", "--csv", "--date", "2024-03-15", "userfile.dat"});
  EXPECT_EQ(csv.exitCode, 0);
  EXPECT_EQ(csv.standardOutput, exampleCsv);
  EXPECT_EQ(testing::directorySnapshot(dir.path()), before);
}

// The report's lines as the listing shows them: CP437's lower half block in UTF-8, LF line
// ends, no empty lines before and after.
std::string shownReport(const std::string& report) {
  // Goes through the report byte by byte: a block becomes its UTF-8 character, a CR is dropped,
  // and the rest is copied. Only then can the empty lines at both ends be recognised as runs of
  // LF.
  std::string shown;
  for (const char byte : report) {
    if (byte == '\xDC') {
      shown += "\u2584";
    } else if (byte != '\r') {
      shown.push_back(byte);
    }
  }
  shown.erase(0, shown.find_first_not_of('\n'));
  // When nothing but LFs was there, the line above has already emptied the string;
  // find_last_not_of then gives npos, and npos + 1 wraps to 0, so this erases nothing.
  shown.erase(shown.find_last_not_of('\n') + 1);
  // The trimming also took the last line's own LF, which is put back here.
  return shown + "\n";
}

// The error line of korvante's standard output as the listing ends with it.
std::string shownError(const std::string& output) {
  std::string line = output;
  // The error line comes with CR LF, and both must go before it can stand inside the listing's
  // sentence.
  std::erase(line, '\r');
  std::erase(line, '\n');
  return "korvante would end with: " + line + "\n";
}

// One user file to give to both programs: whole records, then perhaps the first bytes of another,
// or instead of both a file of zeros.
struct SummaryCase {
  const char* name;
  std::vector<UserEntry> users;
  std::size_t tail = 0;          // bytes of one more record
  std::uint64_t sparseSize = 0;  // a file of zeros of this size instead
};

TEST_F(KorvanteUsers, SummaryIsWhatKorvanteWritesForTheSameFileAndDay) {
  // At most two passes: the second is made only when the date changed during the first, because
  // both programs take the day from the clock.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const testing::Date today = testing::todayAt(0);
    // Makes a user whose birthday in this year lies dayShift days from today. At a month's ends
    // the day becomes 0 or 32; it is stored as it is and still lies before or after today.
    const auto aged = [&](int age, int dayShift, std::uint16_t inclusion = 1) {
      return UserEntry{"", static_cast<std::int16_t>(today.year - age),
                       static_cast<std::uint8_t>(today.month),
                       static_cast<std::uint8_t>(today.day + dayShift), inclusion};
    };
    std::vector<UserEntry> boundaries;
    // The ages on both sides of each band's limit. With the birthday tomorrow a user counts one
    // year younger, so 7 with shift 1 is under 7 and 60 with shift 1 is still in the band 50 to
    // 59.
    for (const int age : {6, 7, 12, 13, 17, 18, 24, 25, 29, 30, 39, 40, 49, 50, 59, 60}) {
      for (const int shift : {-1, 0, 1}) boundaries.push_back(aged(age, shift));
    }
    // An inclusion of 0x0100 has its set bit in the high byte only, which tells a test of the word
    // from one of its low byte. The year -30743 lies 32,768 years before 2025, one more than a
    // signed 16-bit number holds. Whatever korvante makes of these, the listing must show the
    // same.
    const std::vector<SummaryCase> cases = {
        {"band boundaries around today", boundaries},
        {"excluded and under 7", {aged(30, 0, 0), aged(3, 0), aged(30, 0, 0x0100)}},
        {"wrap years and odd fields",
         {{"", -30743, 1, 1, 1},
          {"", -32768, 1, 1, 1},
          {"", 32767, 255, 255, 1},
          {"", 2000, 0, 0, 1}}},
        {"partial last record of 351 bytes", {aged(40, 0)}, 351},
        {"partial last record of 186 bytes", {aged(40, 0)}, 186},
        {"no user counted", {aged(40, 0, 0)}},
        {"too large", {}, 0, 12123975},
    };
    bool sameDay = true;
    for (const SummaryCase& c : cases) {
      SCOPED_TRACE(c.name);
      ScratchDirectory run;
      std::vector<std::uint8_t> bytes = tools::userFileBytes(c.users);
      if (c.tail > 0) {
        // The cut record has both bytes of its inclusion word set. Of it, 351 bytes keep the low
        // byte, while 186 bytes end before the word, which then reads as zero.
        const auto last = tools::userFileBytes({aged(20, 0, 0x0101)});
        bytes.insert(bytes.end(), last.begin(), last.begin() + static_cast<std::ptrdiff_t>(c.tail));
      }
      // Both directories get the same file. Its 12,123,975 bytes are half a record more than the
      // 32,767 records that can be counted.
      if (c.sparseSize > 0) {
        run.writeSparseFile("userfile.dat", c.sparseSize);
        dir.writeSparseFile("userfile.dat", c.sparseSize);
      } else {
        run.writeFile("userfile.dat", bytes);
        dir.writeFile("userfile.dat", bytes);
      }
      const RunResult reported = korvante(run);
      const RunResult listed = tool({"list"});
      // Looked at after both programs have run, so that a midnight between them, or before either,
      // is noticed.
      if (testing::todayAt(0) != today) sameDay = false;
      EXPECT_EQ(listed.exitCode, 0);
      EXPECT_EQ(listed.standardError, "");
      // An empty standard output is how a good korvante run is told, and then its report is what
      // the listing has to end with. Otherwise the listing ends with the error line instead.
      const std::string ending =
          redirected(reported.standardOutput.empty() ? shownReport(run.readFile("AGESTATS.TXT"))
                                                     : shownError(reported.standardOutput));
      // Needed before the subtraction below: the sizes are unsigned, and a shorter output would
      // make the position wrap to a huge number.
      ASSERT_GE(listed.standardOutput.size(), ending.size());
      // Only the end is compared. The rows above it are checked elsewhere against fixed dates,
      // while these depend on today.
      EXPECT_EQ(listed.standardOutput.substr(listed.standardOutput.size() - ending.size()), ending);
      EXPECT_FALSE(dir.exists("AGESTATS.TXT"));
      const RunResult csv = tool({"list", "--csv"});
      // One row per record korvante reads, and none of a file too large to count.
      const std::size_t rows = static_cast<std::size_t>(
          std::count(csv.standardOutput.begin(), csv.standardOutput.end(), '\n') - 1);
      // The header's LF was taken off above. A tail counts as a record of its own from 186 bytes,
      // so one user and a tail of 351 bytes give two rows.
      EXPECT_EQ(rows, c.sparseSize > 0 ? 0 : c.users.size() + (c.tail > 185 ? 1 : 0));
    }
    if (sameDay) return;
  }
  GTEST_SKIP() << "the date changed during both attempts";
}

TEST_F(KorvanteUsers, FailuresNameTheFileAndTheReason) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // A directory where a file is expected, to show that it is told apart from a missing name.
  std::filesystem::create_directory(dir.pathOf("folder"));
  const Case cases[] = {
      {{"list"}, "korvante-users: userfile.dat: no such file\n"},
      {{"list", "missing.dat"}, "korvante-users: missing.dat: no such file\n"},
      {{"list", "folder"},
       "korvante-users: folder: access denied (a directory, a read-only file or no permission)\n"},
      {{"make", "nolist.txt", "out.dat"}, "korvante-users: nolist.txt: no such file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const std::string before = testing::directorySnapshot(dir.path());
    const RunResult result = tool(c.arguments);
    // 1 stands for a file that could not be read or written, as against 2 for a bad command line.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, c.error);
    EXPECT_EQ(testing::directorySnapshot(dir.path()), before);
  }
}

#if !defined(_WIN32)
// A listing that standard output did not take is a failure, not a success with lost rows:
// a full device, or a descriptor closed, which the platform fills with /dev/null.
TEST_F(KorvanteUsers, StandardOutputThatTakesNothingIsAFailure) {
  dir.writeFile("userfile.dat", readSource("examples/userfile.dat"));
  // One way of making standard output take nothing. apply adds it to options that are otherwise
  // the same for each case.
  struct Refusal {
    const char* name;
    std::function<void(RunOptions&)> apply;
  };
  const Refusal refusals[] = {
      {"/dev/full",
       [](RunOptions& options) {
         // Runs in the child, so only the tool's standard output is led to the device and the
         // test's own stays as it was.
         options.inChild = [] {
           const int full = ::open("/dev/full", O_WRONLY);
           if (full >= 0) ::dup2(full, STDOUT_FILENO);
         };
       }},
      {"closed",
       [](RunOptions& options) {
         // The shell closes its standard output and then gives its place to the tool. The final
         // "sh" fills $0, which keeps the tool's path inside "$@".
         options.wrapper = {"sh", "-c", "exec \"$@\" >&-", "sh"};
       }},
  };
  const bool haveFull = ::access("/dev/full", W_OK) == 0;
  for (const Refusal& refusal : refusals) {
    // The name is made a std::string first, because comparing two const char pointers would
    // compare addresses and not text.
    if (!haveFull && refusal.name == std::string("/dev/full")) continue;
    // The type is written out for the first list only; the compiler takes the element type from it
    // and reads the other braces as lists of words.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"list"}, {"list", "--csv"}, {"--help"}, {"--version"}}) {
      SCOPED_TRACE(std::string(refusal.name) + ": " + arguments.back());
      RunOptions options;
      options.binary = KORVANTE_USERS_BINARY;
      options.directory = dir.path();
      options.arguments = arguments;
      refusal.apply(options);
      const std::string before = testing::directorySnapshot(dir.path());
      const RunResult result = testing::runBinary(options);
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.standardOutput, "");
      // The message goes to standard error, which works in both cases, so a script can see why the
      // output is missing.
      EXPECT_EQ(result.standardError, "korvante-users: standard output: write failed\n");
      EXPECT_EQ(testing::directorySnapshot(dir.path()), before);
      EXPECT_EQ(dir.readFile("userfile.dat"), readSource("examples/userfile.dat"));
    }
  }
  // Comes after the loop, so that the closed case has been checked by then. A failure found there
  // still counts, since GoogleTest puts it above a skip.
  if (!haveFull) GTEST_SKIP() << "this host has no writable /dev/full; only a closed one ran";
}

// A user file that the disk took only in part would read as a good one with fewer users.
TEST_F(KorvanteUsers, MakeOnAFullDiskLeavesNoPartFile) {
  std::filesystem::create_directory(dir.pathOf("mnt"));
  // A file system of 16 KiB. The 1000 records asked for below need 370,000 bytes, so the disk
  // fills up while the file is being written.
  const testing::TmpfsMount mount(dir.pathOf("mnt"), "size=16k");
  if (!mount.mounted()) GTEST_SKIP() << mount.whyNot();
  dir.writeFile("mnt/kept.dat", std::string(1000, 'k'));
  const RunResult drawn = tool({"make", "--random", "1", "--records", "1000", "mnt/new.dat"});
  EXPECT_EQ(drawn.exitCode, 1);
  EXPECT_EQ(drawn.standardOutput, "");
  EXPECT_EQ(drawn.standardError, "korvante-users: mnt/new.dat: the disk is full\n");
  EXPECT_FALSE(dir.exists("mnt/new.dat"));
  // The neighbour on the same full disk must come through whole: what is removed after the failure
  // is the new file only.
  EXPECT_EQ(dir.readFile("mnt/kept.dat"), std::string(1000, 'k'));
}

// A user file of any name the file system takes, up to its longest (255 bytes): made, kept and
// replaced as one with a short name, the new file's own name fitting beside it, and nothing
// else left behind.
TEST_F(KorvanteUsers, MakeTakesNamesUpToTheLongest) {
  dir.writeFile("users.txt", readSource("examples/users.txt"));
  const std::string example = readSource("examples/userfile.dat");
  const std::string before = testing::directorySnapshot(dir.path());
  for (const std::size_t length : {12u, 243u, 244u, 250u, 255u}) {
    // The ending takes 4 of the bytes, so a length of 255 gives 251 letters and ".dat".
    const std::string name = std::string(length - 4, 'u') + ".dat";
    SCOPED_TRACE(length);
    const RunResult made = tool({"make", "users.txt", name});
    EXPECT_EQ(made.exitCode, 0);
    EXPECT_EQ(made.standardOutput + made.standardError, "");
    EXPECT_EQ(dir.readFile(name), example);
    // The same command again, without --force: the file just made must now be refused by its full
    // name.
    const RunResult kept = tool({"make", "users.txt", name});
    EXPECT_EQ(kept.exitCode, 1);
    EXPECT_EQ(kept.standardError,
              "korvante-users: " + name + ": the file exists (--force replaces it)\n");
    // Longer than ten records of 370 bytes, so that old bytes left behind the new ones would show
    // in the comparison.
    dir.writeFile(name, std::string(5000, 'o'));
    const RunResult forced = tool({"make", "--force", "users.txt", name});
    EXPECT_EQ(forced.exitCode, 0);
    EXPECT_EQ(forced.standardOutput + forced.standardError, "");
    EXPECT_EQ(dir.readFile(name), example);
    std::filesystem::remove(dir.pathOf(name));
    // With the made file removed, the directory must be as it was before the first run. A helper
    // file left under some other name would show here.
    EXPECT_EQ(testing::directorySnapshot(dir.path()), before);
  }
}
#endif

// Each reason why a name reaches no file is told as it is, by list, by make for its list and
// for the file it writes, with and without --force, also where the host itself says only that
// the path was not found; nothing is made anywhere.
TEST_F(KorvanteUsers, FailuresNameTheirRealCause) {
  dir.writeFile("users.txt", readSource("examples/users.txt"));
  // An ordinary file that the cases below use as if it were a directory.
  dir.writeFile("plain", "p");
  // One byte more than the 255 that a file name can have.
  const std::string tooLong(256, 'n');
  const std::string notADirectory = "a part of its path is a file, not a directory";
  const std::string longName = "the name is too long";
  const std::string missing = "a directory of its path does not exist";
  struct Case {
    std::string name;
    std::string reason;
  };
  // Each fault appears as the directory directly above the file, or deeper in the path, or as the
  // name itself, because the reason given must not depend on where along the path the fault lies.
  std::vector<Case> cases = {
      {"plain/userfile.dat", notADirectory},
      {"plain/deeper/userfile.dat", notADirectory},
      {tooLong, longName},
      {tooLong + "/userfile.dat", longName},
      {"missing/userfile.dat", missing},
      {"missing/deeper/userfile.dat", missing},
  };
#if !defined(_WIN32)
  const std::string loop = "too many levels of symbolic links in its path";
  // Links that lead to each other, in a directory of their own, which no snapshot follows.
  const ScratchDirectory links;
  // The targets are relative and so resolve inside the links' own directory. The first link leads
  // to a name that does not exist yet, which creating a symbolic link allows.
  std::filesystem::create_symlink("loop2", links.pathOf("loop1"));
  std::filesystem::create_symlink("loop1", links.pathOf("loop2"));
  cases.push_back({links.pathOf("loop1"), loop});
  cases.push_back({links.pathOf("loop1") + "/userfile.dat", loop});
  // An empty name is no file of the current directory, which exists.
  cases.push_back({"", "no such file"});
#endif
  const std::string before = testing::directorySnapshot(dir.path());
  for (const Case& c : cases) {
    // The faulty name is tried as the file to list, as the file to make with and without --force,
    // and as the list to read. In the last command out.dat is a good name, so the message has to
    // be about the list.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"list", c.name},
                                                      {"make", "users.txt", c.name},
                                                      {"make", "--force", "users.txt", c.name},
                                                      {"make", c.name, "out.dat"}}) {
      // Cut to 60 characters, so that the names of 256 bytes do not fill the trace.
      SCOPED_TRACE(arguments[0] + " " + arguments[1] + " " + c.name.substr(0, 60));
      const RunResult result = tool(arguments);
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.standardOutput, "");
      EXPECT_EQ(result.standardError, "korvante-users: " + c.name + ": " + c.reason + "\n");
      EXPECT_EQ(testing::directorySnapshot(dir.path()), before);
    }
  }
}

TEST_F(KorvanteUsers, NamesAreShownInUtf8) {
#if defined(_WIN32)
  // The program's names are OEM bytes, code page 437 here, as korvante takes them.
  const std::string name =
      "\x9A"
      "BER.DAT";
#else
  // Split in two because a hex escape takes as many hex digits as follow, and the B and E of BER
  // are hex digits.
  const std::string name =
      "\xC3\x9C"
      "BER.DAT";
#endif
  const RunResult missing = tool({"list", name});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.standardError,
            "korvante-users: \u00DC"
            "BER.DAT: no such file\n");
  // Made by the tool, which takes the name as korvante would: an empty user file.
  ASSERT_EQ(tool({"make", "--random", "1", "--records", "0", name}).exitCode, 0);
  const RunResult empty = tool({"list", "--date", "2024-03-15", name});
  EXPECT_EQ(empty.exitCode, 0);
  // With no records the table has only its header, and since nobody is counted the line about
  // Overflow stands where the report would be.
  EXPECT_EQ(
      empty.standardOutput,
      redirected("The records of \u00DC"
                 "BER.DAT as korvante reads them on 2024-03-15:\n"
                 "\n"
                 "record  year  month  day  inclusion  age  verdict\n"
                 "\n"
                 "korvante would end with: Overflow in module KORVANTE at address 1000:0384\n"));
}

TEST_F(KorvanteUsers, BadCommandLinesExitWithTwo) {
  // Several of these lie just outside a limit: the days before 1980-01-01 and after 2099-12-31, 29
  // February in a year that has none, a tail of 370 bytes, which would be a whole record, and one
  // record more than 100,000.
  const std::vector<std::vector<std::string>> commandLines = {
      {},
      {"lst"},
      {"list", "--date"},
      {"list", "--date", "1979-12-31"},
      {"list", "--date", "2100-01-01"},
      {"list", "--date", "2023-02-29"},
      {"list", "--date", "2024-3-15"},
      {"list", "--bogus"},
      {"list", "a.dat", "b.dat"},
      {"make", "only.txt"},
      {"make", "--random", "1", "out.dat"},
      {"make", "--random", "x", "--records", "1", "out.dat"},
      {"make", "--random", "1", "--records", "1", "--tail", "370", "out.dat"},
      {"make", "--random", "1", "--records", "100001", "out.dat"},
      {"--help", "list"},
  };
  for (const auto& arguments : commandLines) {
    // back() must not be called on an empty vector, which the first command line is.
    SCOPED_TRACE(arguments.empty() ? "no arguments" : arguments.back());
    const RunResult result = tool(arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.standardOutput, "");
    // Only the start and the end are checked here, as the point is the status and the hint; the
    // wording in between has its own test below.
    EXPECT_TRUE(result.standardError.starts_with("korvante-users: ")) << result.standardError;
    EXPECT_TRUE(result.standardError.ends_with("Try 'korvante-users --help'.\n"))
        << result.standardError;
  }
  // Several command lines name out.dat, and a bad command line must end before that file is made.
  EXPECT_EQ(testing::directorySnapshot(dir.path()), "");
}

// The message of a bad command line says what is wrong with it.
TEST_F(KorvanteUsers, BadCommandLinesAreNamed) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // The exact wording for each fault. In {"make", "--", "--force", "a", "b"} the dashes turn
  // --force into a name, which leaves three names where make takes two. An option given "=" with
  // nothing after it is told as lacking its value.
  const Case cases[] = {
    {{"--help", "list"}, "korvante-users: --help takes no other argument\n"},
    {{"--version", "--help"}, "korvante-users: --version takes no other argument\n"},
    {{"list", "--help"}, "korvante-users: unknown option for list: --help\n"},
    {{"make", "--forced", "a", "b"}, "korvante-users: unknown option for make: --forced\n"},
    {{"make", "--", "--force", "a", "b"},
     "korvante-users: make needs LIST and FILE, or --random\n"},
    {{"list", "--date="}, "korvante-users: --date needs a date, YYYY-MM-DD\n"},
    {{"list", "--date=2024-3-15"},
     "korvante-users: not a date from 1980-01-01 to 2099-12-31: 2024-3-15\n"},
    {{"list", "--csv=yes"}, "korvante-users: --csv takes no value\n"},
    {{"list", "--dates=2024-03-15"},
     "korvante-users: unknown option for list: --dates=2024-03-15\n"},
    {{"make", "--force=yes", "a", "b"}, "korvante-users: --force takes no value\n"},
    {{"make", "--raw=", "--random=1", "--records=1", "b"},
     "korvante-users: --raw takes no value\n"},
    {{"make", "--random=", "--records=1", "b"},
     "korvante-users: --random needs a seed, a whole number\n"},
    {{"make", "--random=1", "--records=100001", "b"},
     "korvante-users: --records needs a whole number up to 100000\n"},
    {{"make", "--random=1", "--records=1", "--tail=370", "b"},
     "korvante-users: --tail needs a number of bytes below 370\n"},
#if defined(_WIN32)
    // No file has this name on Windows: inside a command it is an option the command lacks.
    {{"list", "/?"}, "korvante-users: unknown option for list: /?\n"},
    {{"make", "/?", "a", "b"}, "korvante-users: unknown option for make: /?\n"},
#else
    {{"/?"}, "korvante-users: unknown command: /?\n"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const RunResult result = tool(c.arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.standardOutput, "");
    // Each message is followed by the same hint on a line of its own.
    EXPECT_EQ(result.standardError, c.error + "Try 'korvante-users --help'.\n");
  }
  EXPECT_EQ(testing::directorySnapshot(dir.path()), "");
}

// After "--" every word is a name, for make as for list.
TEST_F(KorvanteUsers, DoubleDashEndsTheOptions) {
  // The list's own file name starts with dashes, so it can be reached only if "--" ended the
  // options.
  dir.writeFile("--list", "one | 1990-01-01 | yes\n");
  const RunResult made = tool({"make", "--force", "--", "--list", "--users.dat"});
  EXPECT_EQ(made.exitCode, 0);
  EXPECT_EQ(made.standardOutput + made.standardError, "");
  // The expected bytes come from the library function behind the tool, here for one included user
  // born on 1990-01-01.
  const std::vector<std::uint8_t> record = tools::userFileBytes({{"one", 1990, 1, 1, 1}});
  EXPECT_EQ(dir.readFile("--users.dat"), std::string(record.begin(), record.end()));
  const RunResult listed = tool({"list", "--csv", "--date", "2024-03-15", "--", "--users.dat"});
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_EQ(listed.standardOutput,
            "record,birth_year,birth_month,birth_day,inclusion,age,status,band\r\n"
            "1,1990,1,1,1,34,counted,5\r\n");
  EXPECT_EQ(listed.standardError, "");
  EXPECT_EQ(dir.readFile("--list"), "one | 1990-01-01 | yes\n");
}

TEST_F(KorvanteUsers, MakeKeepsAnExistingFileUnlessForced) {
  dir.writeFile("list.txt", "one | 1990-01-01 | yes\n");
  // The name on disk is in capitals, while the commands below ask for it in small letters. Its
  // 1000 bytes are more than the single record of 370 that replaces them.
  dir.writeFile("USERFILE.DAT", std::string(1000, 'x'));
  const RunResult refused = tool({"make", "list.txt", "userfile.dat"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.standardError,
            "korvante-users: userfile.dat: the file exists (--force replaces it)\n");
  EXPECT_EQ(dir.readFile("USERFILE.DAT"), std::string(1000, 'x'));
  const RunResult forced = tool({"make", "--force", "list.txt", "userfile.dat"});
  EXPECT_EQ(forced.exitCode, 0);
  // The name is found in any case, as korvante finds it; the longer old file is cut.
  EXPECT_FALSE(dir.exists("userfile.dat") && dir.exists("USERFILE.DAT") &&
               dir.readFile("userfile.dat") != dir.readFile("USERFILE.DAT"));
  const std::vector<std::uint8_t> record = tools::userFileBytes({{"one", 1990, 1, 1, 1}});
  // Read under the old name in capitals: the forced run must have replaced that file and not put a
  // second one beside it.
  EXPECT_EQ(dir.readFile("USERFILE.DAT"), std::string(record.begin(), record.end()));
  // Names no file, so the default name has to find the capitals too.
  const RunResult listed = tool({"list", "--csv", "--date", "2024-03-15"});
  EXPECT_EQ(listed.standardOutput,
            "record,birth_year,birth_month,birth_day,inclusion,age,status,band\r\n"
            "1,1990,1,1,1,34,counted,5\r\n");
}

// --force replaces FILE, never the list it is made from, whatever name reaches the list.
TEST_F(KorvanteUsers, MakeNeverReplacesItsOwnList) {
  const std::string list = "one | 1990-01-01 | yes\n";
  dir.writeFile("list.txt", list);
  // The same file under other names: in another case, through the current directory, and below
  // through a symbolic link. A comparison of the two words alone would miss all three.
  std::vector<std::string> names = {"LIST.TXT", "./list.txt"};
#if !defined(_WIN32)
  std::filesystem::create_symlink("list.txt", dir.pathOf("link.dat"));
  names.push_back("link.dat");
#endif
  // Taken once the link exists, so the link itself is part of what must stay unchanged.
  const std::string before = testing::directorySnapshot(dir.path());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const RunResult result = tool({"make", "--force", "list.txt", name});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError,
              "korvante-users: " + name + ": the list itself (make reads LIST and writes FILE)\n");
    EXPECT_EQ(dir.readFile("list.txt"), list);
    EXPECT_EQ(testing::directorySnapshot(dir.path()), before);
  }
}

#if !defined(_WIN32)
// A list piped in, as `make /dev/stdin FILE <list` or a shell's process substitution gives it.
TEST_F(KorvanteUsers, MakeReadsItsListFromAPipe) {
  const std::string list = readSource("examples/users.txt");
  ASSERT_LT(list.size(), 4096u);  // the pipe holds it whole before the tool starts
  int ends[2];
  // Both ends close by themselves when the tool is started. Without that the tool would inherit a
  // writing end of its own, and its reading would not come to an end.
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  // Nobody reads yet, so a list too large for the pipe would block the test here for good. The
  // writing end is closed right after, which gives the tool its end of file.
  ASSERT_EQ(::write(ends[1], list.data(), list.size()), static_cast<ssize_t>(list.size()));
  ::close(ends[1]);
  RunOptions options;
  options.binary = KORVANTE_USERS_BINARY;
  options.directory = dir.path();
  options.arguments = {"make", "/dev/stdin", "userfile.dat"};
  // The copy that dup2 makes does not have the close-on-exec flag, so it stays open as the tool's
  // standard input.
  options.inChild = [reader = ends[0]] { ::dup2(reader, STDIN_FILENO); };
  const RunResult result = testing::runBinary(options);
  ::close(ends[0]);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput + result.standardError, "");
  EXPECT_EQ(dir.readFile("userfile.dat"), readSource("examples/userfile.dat"));
}
#endif

TEST_F(KorvanteUsers, RandomFilesAreTheSameForTheSameSeed) {
  const RunResult first = tool({"make", "--random", "7", "--records", "3", "--tail", "200", "a"});
  const RunResult second = tool({"make", "--random", "7", "--records", "3", "--tail", "200", "b"});
  const RunResult other = tool({"make", "--random", "8", "--records", "3", "--tail", "200", "c"});
  const RunResult raw = tool({"make", "--random", "7", "--records", "3", "--raw", "d"});
  EXPECT_EQ(first.exitCode + second.exitCode + other.exitCode + raw.exitCode, 0);
  // Three whole records and the tail: 3 * 370 + 200 = 1310 bytes.
  EXPECT_EQ(dir.readFile("a").size(), 3u * 370 + 200);
  EXPECT_EQ(dir.readFile("a"), dir.readFile("b"));
  EXPECT_NE(dir.readFile("a"), dir.readFile("c"));
  EXPECT_EQ(dir.readFile("d").size(), 3u * 370);
  // The same seed, but with --raw each byte is drawn, so already the first record must differ from
  // the one made of drawn fields.
  EXPECT_NE(dir.readFile("d").substr(0, 370), dir.readFile("a").substr(0, 370));
}

#if defined(_WIN32)
// Parts of the help text that differ by platform. They have to be literals, since they are joined
// with the lines around them when the test is compiled.
#define TOOL_HELP_WORDS "--help | /? | --version"
#define TOOL_INFORMATION_LINES            \
  "--help, /?  show this text and exit\n" \
  "--version   show the version and exit\n"
#define TOOL_MANUAL "korvante-users.html, beside korvante-users.exe."
#else
#define TOOL_HELP_WORDS "--help | --version"
#define TOOL_INFORMATION_LINES           \
  "--help     show this text and exit\n" \
  "--version  show the version and exit\n"
#define TOOL_MANUAL "man korvante-users."
#endif

// Kept with plain LF line ends; the test passes it through redirected(), which adds the CRs on
// Windows. The columns and line breaks are part of the comparison, so a change to the tool's help
// has to be made here as well.
const std::string helpText =
    "Usage: korvante-users list [--date=YYYY-MM-DD] [--csv] [FILE]\n"
    "       korvante-users make [--force] LIST FILE\n"
    "       korvante-users make [--force] --random=SEED --records=N\n"
    "                           [--tail=BYTES] [--raw] FILE\n"
    "       korvante-users " TOOL_HELP_WORDS
    "\n"
    "\n"
    "list  shows each record of the user file FILE (default userfile.dat, the\n"
    "      name found in any case) as korvante reads it: the date of birth and\n"
    "      the inclusion word as stored, the age on the day (default today) and\n"
    "      whether and where the record is counted, then what the report would\n"
    "      show for that day. It only reads FILE.\n"
    "        --date=YYYY-MM-DD  the day to count on, 1980-01-01 to 2099-12-31\n"
    "        --csv              CSV (RFC 4180) with a header row and no summary\n"
    "make  writes the user file FILE from the text list LIST (lines of\n"
    "      \"name | yyyy-mm-dd | yes\", see the example's users.txt; at most\n"
    "      32767 users), or drawn from a seed. An existing FILE is kept.\n"
    "        --force            replace an existing FILE\n"
    "        --random=SEED      draw the records from the whole number SEED\n"
    "        --records=N        the number of whole records to draw, up to 100000\n"
    "        --tail=BYTES       and BYTES (below 370) of one more record\n"
    "        --raw              draw every byte of the file\n" TOOL_INFORMATION_LINES
    "\n"
    "A value may also follow its option as the next word (--date 2024-03-15).\n"
    "After the word --, every word is a name, even one that starts with -.\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read or written, 2 a bad\n"
    "command line.\n"
    "The manual: " TOOL_MANUAL
    "\n"
    "Report bugs to: maintainers@korvante.example\n";

TEST_F(KorvanteUsers, HelpAndVersion) {
  const RunResult version = tool({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.standardOutput,
            redirected("korvante-users 1.0.0\n"
                       "Copyright (C) 2026 KORVANTE developers\n"
                       "Licence: Apache-2.0 (https://www.apache.org/licenses/LICENSE-2.0)\n"
                       "This is free software: you are free to change and redistribute it.\n"
                       "There is NO WARRANTY, to the extent permitted by law.\n"));
  // "/?" asks for help on Windows only. Elsewhere it is an unknown command, as the test of the
  // messages above expects.
  std::vector<std::string> helpWords = {"--help"};
#if defined(_WIN32)
  helpWords.push_back("/?");
#endif
  for (const std::string& word : helpWords) {
    SCOPED_TRACE(word);
    const RunResult help = tool({word});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.standardOutput, redirected(helpText));
    EXPECT_EQ(help.standardError, "");
  }
  EXPECT_EQ(version.standardError, "");
  EXPECT_EQ(testing::directorySnapshot(dir.path()), "");
}

// An option's value after '=' is the same as in the next word.
TEST_F(KorvanteUsers, OptionValuesAfterAnEqualsSign) {
  dir.writeFile("userfile.dat", readSource("examples/userfile.dat"));
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
  };
  // The first two cases also put --csv on either side of the date, so the order of the options
  // must not matter.
  const Case cases[] = {
      {{"list", "--date=2024-03-15", "--csv"}, exampleCsv},
      {{"list", "--csv", "--date=2024-03-15", "userfile.dat"}, exampleCsv},
      {{"list", "--date=2024-03-15"}, redirected(exampleTable)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    const RunResult result = tool(c.arguments);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, c.output);
    EXPECT_EQ(result.standardError, "");
  }
  // With --raw each byte is drawn, so a value read differently in one of the two forms would show
  // in the bytes or in the size of 1310.
  const RunResult joined =
      tool({"make", "--random=7", "--records=3", "--tail=200", "--raw", "joined.dat"});
  const RunResult separate =
      tool({"make", "--random", "7", "--records", "3", "--tail", "200", "--raw", "separate.dat"});
  EXPECT_EQ(joined.exitCode + separate.exitCode, 0);
  EXPECT_EQ(joined.standardError + separate.standardError, "");
  EXPECT_EQ(dir.readFile("joined.dat").size(), 3u * 370 + 200);
  EXPECT_EQ(dir.readFile("joined.dat"), dir.readFile("separate.dat"));
}

// A list that goes beyond what a user file korvante counts can hold ends at the line that
// passes the bound, whatever follows it, and nothing is made.
TEST_F(KorvanteUsers, MakeBoundsItsList) {
  // 21 bytes with its LF. The long lines below are built from it: 480 letters in front give 500
  // bytes and an LF, and 481 give 501.
  const std::string user = "a | 2000-01-01 | yes\n";
  std::string most = "# the most users\n";
  for (int count = 0; count < 32767; ++count) most += user;
  struct Case {
    const char* name;
    std::string list;
    std::string error;  // empty: made
  };
  // Each bound is tried on both sides. Neither the LF nor a CR before it counts towards the 500
  // bytes, and the line without an LF shows that the bound does not wait for a line's end.
  const Case cases[] = {
      {"32767 users", most, ""},
      {"32768 users", most + user + user,
       "line 32769: more than 32767 users, the most a user file holds that korvante counts"},
      {"a line of 500 bytes", std::string(480, 'n') + user, ""},
      {"a line of 500 bytes before its CR LF", std::string(480, 'n') + "a | 2000-01-01 | yes\r\n",
       ""},
      {"a line of 501 bytes", "# first\n" + std::string(481, 'n') + user,
       "line 2: longer than 500 bytes"},
      {"a line of 501 bytes without an LF", std::string(501, ' '), "line 1: longer than 500 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.writeFile("list.txt", c.list);
    const RunResult result = tool({"make", "list.txt", "made.dat"});
    EXPECT_EQ(result.standardOutput, "");
    if (c.error.empty()) {
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.standardError, "");
      std::string error;
      // The library parses the same text here, so the expected file follows from the list and the
      // tool must agree with it byte for byte.
      const auto users = tools::parseUserList(c.list, error);
      ASSERT_TRUE(users) << error;
      const auto bytes = tools::userFileBytes(*users);
      EXPECT_EQ(dir.readFile("made.dat"), std::string(bytes.begin(), bytes.end()));
      // Must go before the next case: make without --force would refuse the existing name, and a
      // case expected to fail checks that no such file is there.
      std::filesystem::remove(dir.pathOf("made.dat"));
    } else {
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.standardError, "korvante-users: list.txt: " + c.error + "\n");
      EXPECT_FALSE(dir.exists("made.dat"));
    }
  }
}

#if !defined(_WIN32)
// An endless list (a device, a pipe that never ends) ends at the list's bounds, in memory that
// the bounds allow: under a limit of the address space the old whole-file read soon failed.
TEST_F(KorvanteUsers, MakeEndsAnEndlessList) {
  struct Case {
    const char* name;
    std::vector<std::string> wrapper;
    std::string list;
    std::string error;
  };
  // The word after the script becomes $0, which yes repeats without end, and the words after that
  // are the tool's command line. The status of a pipeline is that of its last command, here the
  // tool's.
  const std::vector<std::string> yes = {"sh", "-c", "yes \"$0\" | exec \"$@\""};
  // 403 bytes with its LF: 41,630 of them stay within 16 MiB.
  const std::string comment = "# " + std::string(400, '-');
  // Appends the line to repeat as the wrapper's last word, so that it lands in $0 and the tool's
  // path becomes the first word of "$@".
  const auto endless = [&](const char* line) {
    std::vector<std::string> words = yes;
    words.emplace_back(line);
    return words;
  };
  const Case cases[] = {
      {"/dev/zero", {}, "/dev/zero", "/dev/zero: line 1: longer than 500 bytes"},
      {"users from yes", endless("a | 2000-01-01 | yes"), "/dev/stdin",
       "/dev/stdin: line 32768: more than 32767 users, the most a user file holds that korvante "
       "counts"},
      {"comments from yes", endless(comment.c_str()), "/dev/stdin",
       "/dev/stdin: line 41631: the list goes on past 16 MiB"},
  };
#if defined(__SANITIZE_ADDRESS__)
  const bool limited = false;  // the sanitizer's shadow memory needs more address space
#else
  const bool limited = true;
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.binary = KORVANTE_USERS_BINARY;
    options.directory = dir.path();
    options.arguments = {"make", c.list, "made.dat"};
    options.wrapper = c.wrapper;
    // Under an emulator the limit would hold the emulator's own memory, so the bounds are checked
    // there without it.
    if (limited && testing::emulatorCommand().empty()) {
      options.inChild = [] {
        // 256 MiB for both the soft and the hard limit. It is set in the child, so the test
        // program itself is not held by it.
        const rlimit space{256u << 20, 256u << 20};
        ::setrlimit(RLIMIT_AS, &space);
      };
    }
    const RunResult result = testing::runBinary(options);
    // The tool must end by itself; running out of memory and being aborted would leave a signal
    // here.
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "korvante-users: " + c.error + "\n");
    EXPECT_FALSE(dir.exists("made.dat"));
  }
}

// Short of memory, at every limit down to the one below which the tool cannot be loaded, it
// does its work or ends with a message and status 1, having made nothing; never by an uncaught
// std::bad_alloc (SIGABRT).
TEST_F(KorvanteUsers, MemoryThatRunsOutEndsWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit does not work under AddressSanitizer";
#endif
  if (!testing::emulatorCommand().empty()) {
    GTEST_SKIP() << "an address-space limit holds the emulator, not the program it runs";
  }
  std::string list;
  for (std::size_t count = 0; count < tools::mostListedUsers; ++count) {
    // The number makes each name different, and the list holds as many users as the tool accepts,
    // which makes the work need much memory.
    list += "user " + std::to_string(count) + " | 1990-03-16 | yes\n";
  }
  dir.writeFile("list.txt", list);
  // Made without a limit, as the input of the listing runs: 32,767 records, or 12,123,790 bytes.
  ASSERT_EQ(tool({"make", "--random=3", "--records=32767", "users.dat"}).exitCode, 0);
  // Like tool(), but with the address space held to limit bytes; 0 means no limit. The limit is
  // set in the child after it has split off, so the test keeps its own memory.
  const auto run = [&](const std::vector<std::string>& arguments, std::uint64_t limit) {
    RunOptions options;
    options.binary = KORVANTE_USERS_BINARY;
    options.directory = dir.path();
    options.arguments = arguments;
    options.environment = {{"TZ", "UTC0"}};
    if (limit != 0) {
      options.inChild = [limit] {
        const rlimit space{limit, limit};
        ::setrlimit(RLIMIT_AS, &space);
      };
    }
    return testing::runBinary(options);
  };
  // One MiB, the distance between the limits that are tried.
  constexpr std::uint64_t step = 1 << 20;
  const std::vector<std::string> listing = {"list", "--date=2024-03-15", "users.dat"};
  const std::vector<std::string> making = {"make", "list.txt", "made.dat"};
  for (const auto& arguments : {listing, making}) {
    SCOPED_TRACE(arguments[0]);
    // The run without a limit is the measure for the others: done() compares each limited run with
    // its output and with the file it made.
    const RunResult free = run(arguments, 0);
    ASSERT_EQ(free.exitCode, 0);
    // A listing makes no file and keeps an empty string here. Reading comes before the removal
    // below, which makes room for the next make without --force.
    const std::string made = dir.exists("made.dat") ? dir.readFile("made.dat") : "";
    std::filesystem::remove(dir.pathOf("made.dat"));
    // Done means the whole work: status 0, the same standard output, no message, and a made file,
    // where there is one, with the same bytes.
    const auto done = [&](const RunResult& result) {
      return result.exitCode == 0 && result.standardOutput == free.standardOutput &&
             result.standardError.empty() &&
             (!dir.exists("made.dat") || dir.readFile("made.dat") == made);
    };
    // Taken without made.dat, so it is the state that a run ending for want of memory has to leave
    // behind.
    const std::string before = testing::directorySnapshot(dir.path());
    std::uint64_t low = 0;
    std::uint64_t high = 128u << 20;
    if (!done(run(arguments, high))) GTEST_SKIP() << "the tool needs more than 128 MiB here";
    while (high - low > step) {
      // Rounded down to a whole MiB. The loop runs only while the ends are at least two steps
      // apart, so the middle lies strictly between them and the range shrinks on each pass.
      const std::uint64_t middle = (low + high) / 2 / step * step;
      (done(run(arguments, middle)) ? high : low) = middle;
      std::filesystem::remove(dir.pathOf("made.dat"));
    }
    int outOfMemory = 0;
    // Goes down one MiB at a time. The value is unsigned, and comparing it with step ends the loop
    // at 0, before a subtraction could wrap.
    for (std::uint64_t limit = high - step; limit >= step; limit -= step) {
      const RunResult result = run(arguments, limit);
      const std::string context = "limit " + std::to_string(limit);
      // The loader gave up, and the tool never started; or, just above that, the C++ run-time
      // got no memory at its start for the exceptions it throws, and can throw none.
      if ((result.exitCode == 127 && result.standardOutput.empty()) ||
          result.standardError == "terminate called without an active exception\n") {
        // Lower limits would end in the same way, before the tool's own code has a say, so the
        // search stops here.
        break;
      }
      // Needing a certain amount is not a sharp border, so a limit below one that was found
      // wanting may still do. Its file is removed and it does not count as a run out of memory.
      if (done(result)) {
        std::filesystem::remove(dir.pathOf("made.dat"));
        continue;
      }
      EXPECT_EQ(result.signal, 0) << context;
      EXPECT_EQ(result.exitCode, 1) << context;
      EXPECT_EQ(result.standardOutput, "") << context;
      EXPECT_EQ(result.standardError, "korvante-users: out of memory\n") << context;
      // Nothing made, not even a new file beside the name.
      EXPECT_EQ(testing::directorySnapshot(dir.path()), before) << context;
      // One limit that goes wrong says it all; the ones below it would repeat it.
      if (HasFailure()) break;
      ++outOfMemory;
    }
    // If no limit had led to the message, the checks in the loop would not have run at all and the
    // test would have shown nothing.
    EXPECT_GT(outOfMemory, 0);
  }
}

// With its reader gone (`korvante-users list | head -1`), the tool ends as a GNU tool does: by
// SIGPIPE, without a message. Started with SIGPIPE ignored, it reports a failing write.
TEST_F(KorvanteUsers, AReaderThatGoesAwayEndsTheToolQuietly) {
  dir.writeFile("userfile.dat", readSource("examples/userfile.dat"));
  for (const bool ignored : {false, true}) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"list"}, {"list", "--csv"}, {"--help"}, {"--version"}}) {
      SCOPED_TRACE(arguments.back() + (ignored ? ", SIGPIPE ignored" : ""));
      int ends[2];
      // The reading end is closed before the tool starts and is not inherited either, so its first
      // write to the pipe meets a pipe without a reader.
      ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
      ::close(ends[0]);
      RunOptions options;
      options.binary = KORVANTE_USERS_BINARY;
      options.directory = dir.path();
      options.arguments = arguments;
      // An ignored signal stays ignored when a new program takes over the process, so what is set
      // here is what the tool starts with. The default is set explicitly too, because the test may
      // itself have been started with SIGPIPE ignored.
      options.inChild = [writer = ends[1], ignored] {
        ::signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
        ::dup2(writer, STDOUT_FILENO);
      };
      const RunResult result = testing::runBinary(options);
      ::close(ends[1]);
      if (ignored) {
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.standardError, "korvante-users: standard output: write failed\n");
      } else {
        // The signal ends the tool during its write, so there is no exit status to check in this
        // case.
        EXPECT_EQ(result.signal, SIGPIPE);
        EXPECT_EQ(result.standardError, "");
      }
      EXPECT_EQ(dir.readFile("userfile.dat"), readSource("examples/userfile.dat"));
    }
  }
}
#endif

#if defined(_WIN32)
// With its reader gone, the tool ends without a message, with the status that a POSIX shell
// shows for a tool ended by SIGPIPE, which Windows does not have.
TEST_F(KorvanteUsers, AReaderThatGoesAwayEndsTheToolQuietly) {
  dir.writeFile("userfile.dat", readSource("examples/userfile.dat"));
  std::wstring program = wideText(KORVANTE_USERS_BINARY);
  // The build gives the path with forward slashes, while the Windows calls and the quoted command
  // line below use backslashes.
  std::replace(program.begin(), program.end(), L'/', L'\\');
  wchar_t full[MAX_PATH];
  // Made absolute here, because the child is started in another directory, where a relative path
  // would lead elsewhere. The call returns 0 when it fails.
  ASSERT_GT(::GetFullPathNameW(program.c_str(), MAX_PATH, full, nullptr), 0u);
  std::wstring directory = wideText(dir.path());
  std::replace(directory.begin(), directory.end(), L'/', L'\\');
  for (const std::wstring& arguments : {std::wstring(L"--help"), std::wstring(L"list --csv")}) {
    SCOPED_TRACE(utf8Text(arguments));
    // The TRUE lets a child inherit handles created with it, which the three standard handles
    // need.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    // The reading end is inheritable as well, so it is closed before the process is created.
    // Otherwise the child would hold a reader of its own pipe, and the writes would not fail.
    ASSERT_TRUE(::CreatePipe(&reader, &writer, &inherited, 0));
    ::CloseHandle(reader);
    const std::wstring errors = directory + L"\\errors.txt";
    // Standard error goes to a file, so that it can be shown afterwards that the tool wrote no
    // message.
    const HANDLE error = ::CreateFileW(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                       CREATE_ALWAYS, 0, nullptr);
    const HANDLE input = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherited, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(error, INVALID_HANDLE_VALUE);
    ASSERT_NE(input, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without this flag the three handles below are not used for the child.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = writer;
    startup.hStdError = error;
    // CreateProcessW may write into the command line it is given, so it gets a string of its own
    // and not a literal. The quotes keep a path with spaces together as one word.
    std::wstring commandLine = L"\"" + std::wstring(full) + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    const bool started =
        ::CreateProcessW(full, commandLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                         nullptr, directory.c_str(), &startup, &process);
    ::CloseHandle(writer);
    ::CloseHandle(error);
    ::CloseHandle(input);
    // Checked only after the parent's handles are closed, so that a failure here does not leave
    // them open.
    ASSERT_TRUE(started);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    // Read after the wait, since a process that is still running has no final status to give.
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    // 128 plus 13, the number of SIGPIPE.
    EXPECT_EQ(status, 141u);
    EXPECT_EQ(dir.readFile("errors.txt"), "");
    std::filesystem::remove(dir.pathOf("errors.txt"));
  }
  EXPECT_EQ(dir.readFile("userfile.dat"), readSource("examples/userfile.dat"));
}
#endif

// A name or word with a control character is shown quoted, so that it cannot break the
// message's line and forge another; the shell takes the quoted form back as the same word.
TEST_F(KorvanteUsers, ControlCharactersInNamesAreQuoted) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // Plain stretches stand between single quotes and control characters between $' and ', so "lst"
  // with CR LF becomes 'lst'$'\r\n'. Characters without a short form are written in octal, 0x1b as
  // \033 and 0x7f as \177. A quote inside the word closes the quotes, stands escaped, and opens
  // them again.
  const Case cases[] = {
      {{"list", "--date", "2024-03-15\nkorvante-users: forged"},
       "not a date from 1980-01-01 to 2099-12-31: '2024-03-15'$'\\n''korvante-users: forged'"},
      {{"lst\r\n"}, "unknown command: 'lst'$'\\r\\n'"},
      {{"list", "--it's\x1b[2J"}, "unknown option for list: '--it'\\''s'$'\\033''[2J'"},
      {{"make", "--\x7f"}, "unknown option for make: '--'$'\\177'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const RunResult result = tool(c.arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError,
              "korvante-users: " + c.error + "\nTry 'korvante-users --help'.\n");
  }
#if !defined(_WIN32)
  // Names of files, in a message and in the listing's title.
  const std::string name = "new\nkorvante-users: x.dat";
  // The quoted form is for showing only. The commands below pass the real name with its LF, which
  // POSIX file systems allow.
  const std::string shown = "'new'$'\\n''korvante-users: x.dat'";
  const RunResult missing = tool({"list", name});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.standardError, "korvante-users: " + shown + ": no such file\n");
  ASSERT_EQ(tool({"make", "--random", "1", "--records", "0", name}).exitCode, 0);
  // The refusal shows that the file made just before stands under this very name.
  const RunResult refused = tool({"make", "--random", "1", "--records", "0", name});
  EXPECT_EQ(refused.standardError,
            "korvante-users: " + shown + ": the file exists (--force replaces it)\n");
  const RunResult empty = tool({"list", "--date", "2024-03-15", name});
  EXPECT_EQ(empty.exitCode, 0);
  // The title keeps to one line although the name has an LF in it, so the table below starts where
  // a reader expects it.
  EXPECT_EQ(empty.standardOutput,
            "The records of " + shown +
                " as korvante reads them on 2024-03-15:\n"
                "\n"
                "record  year  month  day  inclusion  age  verdict\n"
                "\n"
                "korvante would end with: Overflow in module KORVANTE at address 1000:0384\n");
#endif
}

}  // namespace
}  // namespace korvante
