// The channels on the real file system: real missing files and directories, permission bits,
// no free descriptor, a full disk and a read-only file system.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/host_platform.h"
#include "runtime/channel_test_support.h"
#include "runtime/channels.h"
#include "runtime/run_time.h"
#include "support/posix/file_faults.h"
#include "support/posix/tmpfs_mount.h"
#include "support/raised_error.h"
#include "support/scratch_directory.h"

namespace korvante {
namespace {

using testing::closeSite;
using testing::expectError;
using testing::lengthSite;
using testing::openSite;
using testing::pattern;
using testing::raisedBy;
using testing::readSite;
using testing::writeSite;

// Gives an empty string when getcwd fails, for example when the path is longer than PATH_MAX, so a
// caller sees a wrong path and not an exception.
std::string currentDirectory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) == nullptr ? std::string() : std::string(buffer);
}

// The text of what an operation raised, or "ok": one line of a child's report.
template <typename Operation>
std::string outcome(Operation&& operation) {
  // An empty optional means the operation raised nothing, which becomes "ok"; otherwise the error
  // number is turned into its message text.
  const auto error = raisedBy(std::forward<Operation>(operation));
  return error ? std::string(errorText(error->number)) : std::string("ok");
}

// Runs a test inside its own scratch directory as the working directory, so the plain relative
// names in the tests resolve there. The descriptor count taken in SetUp is the baseline that the
// tests compare with after their channels are closed or refused.
class ChannelDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be saved before the chdir, because TearDown returns to it.
    previousDirectory = currentDirectory();
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    // Counted after the members are built, so whatever the scratch directory, platform and run
    // time hold open already belongs to the baseline.
    descriptorsBefore = testing::openDescriptorCount();
  }
  void TearDown() override { EXPECT_EQ(::chdir(previousDirectory.c_str()), 0); }

  // Sends the text byte by byte to an open channel and returns the error raised on the way, if
  // there was one. The ServiceCall makes the write site the location that such an error carries. A
  // missing channel is recorded as a test failure, but the ASSERT leaves just the lambda, so the
  // caller then sees no error.
  std::optional<RunTimeErrorSignal> writeText(std::int16_t number, std::string_view text) {
    return raisedBy([&] {
      const ServiceCall call(rt.callLocation, writeSite);
      FileChannel* channel = rt.channels.find(number);
      ASSERT_NE(channel, nullptr);
      for (const char c : text) writeByte(rt, *channel, static_cast<std::uint8_t>(c));
    });
  }

  std::string record(std::int16_t number, std::int32_t recordNumber, std::size_t length) {
    // The 0xAA filler makes a byte that the read left alone visible: the zeros that tests expect
    // past the end of the file must have been stored by readRecord.
    std::vector<std::uint8_t> bytes(length, 0xAA);
    readRecord(rt, readSite, number, recordNumber, bytes);
    return {bytes.begin(), bytes.end()};
  }

  testing::ScratchDirectory dir;
  std::string previousDirectory;
  int descriptorsBefore = 0;
  // Declared before rt, which is constructed from it, and therefore destroyed after it. The
  // scratch directory, declared first, outlives both.
  HostPlatform platform;
  RunTime rt{platform};
};

TEST_F(ChannelDiskTest, MissingUserFileIsCreatedEmptyUnderItsOwnName) {
  openForRandom(rt, openSite, "userfile.dat", 9, 370);
  EXPECT_TRUE(dir.exists("userfile.dat"));
  // The file keeps the spelling it was opened with, while the channel's pathName below holds the
  // full path in capitals. On a case-sensitive file system these are two different names.
  EXPECT_FALSE(dir.exists("USERFILE.DAT"));
  EXPECT_EQ(dir.readFile("userfile.dat"), "");
  EXPECT_EQ(fileLength(rt, lengthSite, 9), 0);
  // Reading record 1 of an empty file is no error: it gives 370 zero bytes, and the last check
  // shows that the file did not grow.
  EXPECT_EQ(record(9, 1, 370), std::string(370, '\0'));
  EXPECT_EQ(rt.channels.find(9)->pathName, inAsciiCapitals(currentDirectory() + "/userfile.dat"));
  EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore + 1);
  closeAllChannels(rt);
  EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
  EXPECT_EQ(dir.readFile("userfile.dat"), "");
}

TEST_F(ChannelDiskTest, RecordsComeStraightFromTheFile) {
  const std::string contents = pattern(1000);
  dir.writeFile("userfile.dat", contents);
  openForRandom(rt, openSite, "userfile.dat", 9, 370);
  EXPECT_EQ(fileLength(rt, lengthSite, 9), 1000);
  // Record 3 starts at byte 2 × 370 = 740, so 260 of the 1000 bytes are left and the other 110
  // come back as zeros.
  EXPECT_EQ(record(9, 3, 370), contents.substr(740) + std::string(110, '\0'));
  EXPECT_EQ(record(9, 1, 370), contents.substr(0, 370));
  // Record 4 would start at byte 1110, past the end, so it is all zeros. Reading the records out
  // of order shows that the position follows from the record number.
  EXPECT_EQ(record(9, 4, 370), std::string(370, '\0'));
  EXPECT_EQ(record(9, 2, 370), contents.substr(370, 370));
  // The last record read was 2, so the next one is 3, although record 4 was read earlier.
  EXPECT_EQ(rt.channels.find(9)->nextRecord, 3);
  EXPECT_EQ(fileLength(rt, lengthSite, 9), 1000);
  closeAllChannels(rt);
  EXPECT_EQ(dir.readFile("userfile.dat"), contents);
}

TEST_F(ChannelDiskTest, OutputNeverReachesTheUserFileThroughALink) {
  dir.writeFile("userfile.dat", "user");
  dir.writeFile("other.txt", "other");
  ASSERT_EQ(::symlink("userfile.dat", "relative"), 0);
  ASSERT_EQ(::symlink(dir.pathOf("userfile.dat").c_str(), "absolute"), 0);
  // A hard link has no target path to resolve, so comparing path names cannot tell that it is the
  // user file.
  ASSERT_EQ(::link("userfile.dat", "hard"), 0);
  ASSERT_EQ(::symlink("other.txt", "elsewhere"), 0);
  openForRandom(rt, openSite, "userfile.dat", 9, 370);
  // The random-access channel is closed before the output attempts, so their refusal does not
  // depend on the file still being open.
  closeAllChannels(rt);
  // The capitals name no existing file on a case-sensitive file system, yet they are refused as
  // well. A refused open must leave neither a channel nor a descriptor behind.
  for (const char* name : {"userfile.dat", "USERFILE.DAT", "relative", "absolute", "hard"}) {
    SCOPED_TRACE(name);
    expectError(raisedBy([&] { openForOutput(rt, openSite, name, 1); }),
                ErrorNumber::PathFileAccessError, openSite);
    EXPECT_TRUE(rt.channels.openNumbers().empty());
    EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
  }
  // A link to an ordinary file is accepted and followed: closing the unwritten channel empties
  // other.txt, the target.
  openForOutput(rt, openSite, "elsewhere", 1);
  closeAllChannels(rt);
  EXPECT_EQ(dir.readFile("userfile.dat"), "user");
  EXPECT_EQ(dir.readFile("other.txt"), "");
  EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
}

TEST_F(ChannelDiskTest, NameThatIsADirectoryRefusesEveryAccess) {
  ASSERT_EQ(::mkdir("userfile.dat", 0755), 0);
  ASSERT_EQ(::mkdir("AGESTATS.TXT", 0755), 0);
  expectError(raisedBy([&] { openForRandom(rt, openSite, "userfile.dat", 9, 370); }),
              ErrorNumber::PathFileAccessError, openSite);
  expectError(raisedBy([&] { openForOutput(rt, openSite, "AGESTATS.TXT", 1); }),
              ErrorNumber::PathFileAccessError, openSite);
  EXPECT_TRUE(rt.channels.openNumbers().empty());
  EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
}

// A missing directory and a plain file used as a directory give the same error in both modes, and
// no directory is created on the way.
TEST_F(ChannelDiskTest, MissingDirectoryIsPathNotFound) {
  dir.writeFile("plain", "x");
  for (const char* name : {"none/userfile.dat", "plain/userfile.dat", "none/deeper/u.dat"}) {
    SCOPED_TRACE(name);
    expectError(raisedBy([&] { openForRandom(rt, openSite, name, 9, 370); }),
                ErrorNumber::PathNotFound, openSite);
    expectError(raisedBy([&] { openForOutput(rt, openSite, name, 1); }), ErrorNumber::PathNotFound,
                openSite);
  }
  EXPECT_FALSE(dir.exists("none"));
  EXPECT_EQ(dir.readFile("plain"), "x");
  EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
}

// The old file is longer than the new text, so a tail that was not cut off would show up in the
// comparisons.
TEST_F(ChannelDiskTest, OutputReplacesALongerFileAtTheFirstWriteOut) {
  const std::string old(3000, 'X');
  dir.writeFile("AGESTATS.TXT", old);
  openForOutput(rt, openSite, "AGESTATS.TXT", 1);
  const std::string text = pattern(700);
  // The first 512 bytes fit in the channel's buffer, so the disk still holds the old 3000 bytes.
  EXPECT_FALSE(writeText(1, text.substr(0, 512)).has_value());
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), old);
  // The 513th byte forces the buffer out. That write-out replaces the old contents, and the
  // remaining 188 bytes wait for the close.
  EXPECT_FALSE(writeText(1, text.substr(512)).has_value());
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), text.substr(0, 512));
  EXPECT_EQ(raisedBy([&] { closeChannels(rt, closeSite, std::vector<std::int16_t>{1}); }),
            std::nullopt);
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), text);
  EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
}

TEST_F(ChannelDiskTest, OutputClosedUnwrittenLeavesAnEmptyFile) {
  dir.writeFile("AGESTATS.TXT", "old report");
  // An absolute name is used as it stands: pathName is its capitals, without the current directory
  // put in front.
  openForOutput(rt, openSite, dir.pathOf("AGESTATS.TXT"), 1);
  EXPECT_EQ(rt.channels.find(1)->pathName, inAsciiCapitals(dir.path() + "/AGESTATS.TXT"));
  // Nothing was written, so it is the close that has to empty the old report.
  closeAllChannels(rt);
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), "");
}

// Lengths from 2^31 upwards are held at 2^31 − 1 instead of turning negative or wrapping. For the
// last case, 4294967296 + 370 modulo 2^32 would be 370.
TEST_F(ChannelDiskTest, LengthPastTheSigned32BitRangeIsTheLargestLength) {
  struct Case {
    std::uint64_t length;
    std::int32_t expected;
  };
  const Case cases[] = {
      {12'123'975, 12'123'975},
      {2'147'483'647, 2'147'483'647},
      {2'147'483'648, 2'147'483'647},
      {4'294'967'296 + 370, 2'147'483'647},  // would wrap to one record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    dir.writeSparseFile("userfile.dat", c.length);
    openForRandom(rt, openSite, "userfile.dat", 9, 370);
    EXPECT_EQ(fileLength(rt, lengthSite, 9), c.expected);
    // Frees channel 9 and the file before the next round writes a new length and opens the same
    // number again.
    closeAllChannels(rt);
  }
}

// With no descriptor left, a random-access open reports a path/file access error and an output
// open reports too many files, whether or not the file exists.
TEST_F(ChannelDiskTest, NoFreeDescriptorDiffersByMode) {
  dir.writeFile("userfile.dat", "x");
  std::optional<RunTimeErrorSignal> randomExisting, randomMissing, outputExisting, outputMissing;
  {
    // Lasts until the end of this block. The errors are stored and checked outside it, because
    // reading files back and counting descriptors may need a free descriptor.
    const testing::NoFreeDescriptors noneLeft;
    randomExisting = raisedBy([&] { openForRandom(rt, openSite, "userfile.dat", 9, 370); });
    randomMissing = raisedBy([&] { openForRandom(rt, openSite, "missing.dat", 8, 370); });
    outputExisting = raisedBy([&] { openForOutput(rt, openSite, "userfile.dat", 1); });
    outputMissing = raisedBy([&] { openForOutput(rt, openSite, "AGESTATS.TXT", 2); });
  }
  expectError(randomExisting, ErrorNumber::PathFileAccessError, openSite);
  expectError(randomMissing, ErrorNumber::PathFileAccessError, openSite);
  expectError(outputExisting, ErrorNumber::TooManyFiles, openSite);
  expectError(outputMissing, ErrorNumber::TooManyFiles, openSite);
  EXPECT_FALSE(dir.exists("missing.dat"));
  EXPECT_EQ(dir.readFile("userfile.dat"), "x");
  EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
}

// Permission bits, which root does not feel, in a child that runs as an ordinary user.
TEST_F(ChannelDiskTest, PermissionBitsAsAnUnprivilegedUser) {
  // 400 bytes make record 2 a partial one: 30 bytes of contents followed by 340 zeros.
  const std::string contents = pattern(400);
  dir.writeFile("readonly.dat", contents);
  ASSERT_EQ(::chmod("readonly.dat", 0444), 0);
  dir.writeFile("secret.dat", "hidden");
  ASSERT_EQ(::chmod("secret.dat", 0000), 0);
  // Without the write bit, no file can be created inside this directory.
  ASSERT_EQ(::mkdir("locked", 0555), 0);
  // The child reports its results as text on standard output, and the parent compares that text as
  // a whole.
  const auto child = testing::runUnprivileged(".", [] {
    const int descriptorsAtStart = testing::openDescriptorCount();
    HostPlatform childPlatform;
    RunTime childRt(childPlatform);
    std::string report;
    report += "random read-only: " +
              outcome([&] { openForRandom(childRt, openSite, "readonly.dat", 9, 370); }) + "\n";
    std::vector<std::uint8_t> bytes(370);
    // Kept as its own statement, because the operands of + have no fixed evaluation order: in one
    // expression, bytes could be copied before the read had filled it.
    const std::string read = outcome([&] { readRecord(childRt, readSite, 9, 2, bytes); });
    report += "record 2: " + read + " " + std::string(bytes.begin(), bytes.end()) + "\n";
    // The output channel may not share the file with the open random-access channel.
    report += "output while open: " +
              outcome([&] { openForOutput(childRt, openSite, "readonly.dat", 1); }) + "\n";
    // Releases readonly.dat, so the next attempt meets the permission bits and not the sharing
    // rule.
    closeAllChannels(childRt);
    report += "output read-only: " +
              outcome([&] { openForOutput(childRt, openSite, "readonly.dat", 1); }) + "\n";
    report += "random unreadable: " +
              outcome([&] { openForRandom(childRt, openSite, "secret.dat", 8, 370); }) + "\n";
    report += "random in locked directory: " +
              outcome([&] { openForRandom(childRt, openSite, "locked/u.dat", 7, 370); }) + "\n";
    report += "output in locked directory: " +
              outcome([&] { openForOutput(childRt, openSite, "locked/R.TXT", 2); }) + "\n";
    closeAllChannels(childRt);
    report += "descriptors left open: " +
              std::to_string(testing::openDescriptorCount() - descriptorsAtStart) + "\n";
    // A failed or short write gives exit code 1, so the parent stops at the exit code and does not
    // compare a truncated report.
    return ::write(STDOUT_FILENO, report.data(), report.size()) ==
                   static_cast<ssize_t>(report.size())
               ? 0
               : 1;
  });
  if (const std::string why = testing::whyNotRunUnprivileged(child); !why.empty()) {
    GTEST_SKIP() << why;
  }
  ASSERT_EQ(child.exitCode, 0);
  // The read-only file opens for random access and can be read, but output to it is refused at the
  // open.
  EXPECT_EQ(child.output,
            "random read-only: ok\n"
            "record 2: ok " +
                contents.substr(370) + std::string(340, '\0') +
                "\n"
                "output while open: File already open\n"
                "output read-only: Path/File access error\n"
                "random unreadable: Path/File access error\n"
                "random in locked directory: Path/File access error\n"
                "output in locked directory: Path/File access error\n"
                "descriptors left open: 0\n");
  EXPECT_FALSE(dir.exists("locked/u.dat"));
  EXPECT_FALSE(dir.exists("locked/R.TXT"));
}

// A small tmpfs of its own, mounted for the test and always unmounted.
class ChannelTmpfsTest : public ChannelDiskTest {
 protected:
  void SetUp() override {
    // Runs first, so that mnt is created inside the scratch directory. The descriptor baseline is
    // also taken here, before the mount exists.
    ChannelDiskTest::SetUp();
    ASSERT_EQ(::mkdir("mnt", 0755), 0);
    mount = std::make_unique<testing::TmpfsMount>(dir.pathOf("mnt"), "size=64k");
    // A skip in SetUp passes over the test body, but TearDown still runs, with the working
    // directory still outside the mount.
    if (!mount->mounted()) GTEST_SKIP() << mount->whyNot();
    ASSERT_EQ(::chdir("mnt"), 0);
  }
  // The order matters: a working directory inside the mount would keep it busy, so the base class
  // leaves it before the mount object is destroyed.
  void TearDown() override {
    ChannelDiskTest::TearDown();
    mount.reset();
  }

  std::string fileOnMount(std::string_view name) const {
    return dir.readFile("mnt/" + std::string(name));
  }

  // A pointer, because the mount can be made only after SetUp has created its directory, and
  // because TearDown has to end it at a chosen moment.
  std::unique_ptr<testing::TmpfsMount> mount;
};

TEST_F(ChannelTmpfsTest, DiskFullKeepsExactlyWhatTheFileSystemTook) {
  openForOutput(rt, openSite, "AGESTATS.TXT", 1);
  // 100000 bytes cannot fit in 64 KiB (65536 bytes), so a write-out fails partway through the
  // text.
  const std::string text = pattern(100'000);
  expectError(writeText(1, text), ErrorNumber::DiskFull, writeSite);
  // The failed write has already released the channel and its descriptor; the later
  // closeAllChannels finds nothing to report and leaves the file unchanged.
  EXPECT_EQ(rt.channels.find(1), nullptr);
  EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
  const std::string taken = fileOnMount("AGESTATS.TXT");
  ASSERT_GT(taken.size(), 0U);
  ASSERT_LT(taken.size(), text.size());
  // The file must be an exact prefix of the text, with no gap or repeated piece where the disk
  // became full.
  EXPECT_EQ(taken, text.substr(0, taken.size()));
  EXPECT_EQ(raisedBy([&] { closeAllChannels(rt); }), std::nullopt);
  EXPECT_EQ(fileOnMount("AGESTATS.TXT"), taken);
}

TEST_F(ChannelTmpfsTest, DiskFullAtCloseReleasesTheChannel) {
  {
    const int filler = ::open("filler", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'f');
    // Writes until the file system takes no more, so a later write-out finds no room.
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);
  }
  openForOutput(rt, openSite, "AGESTATS.TXT", 1);
  // 300 bytes stay below the 512-byte buffer, so the write succeeds and the full disk shows at the
  // close, with the close site as its location.
  EXPECT_FALSE(writeText(1, pattern(300)).has_value());
  expectError(raisedBy([&] { closeChannels(rt, closeSite, std::vector<std::int16_t>{1}); }),
              ErrorNumber::DiskFull, closeSite);
  // A close that fails still gives up the channel and the descriptor.
  EXPECT_EQ(rt.channels.find(1), nullptr);
  EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
  EXPECT_EQ(fileOnMount("AGESTATS.TXT"), "");
}

TEST_F(ChannelTmpfsTest, ReadOnlyFileSystemStillServesTheUserFile) {
  const std::string contents = pattern(740);
  // Both files have to be written before the remount, which ends all writing to the mount.
  dir.writeFile("mnt/userfile.dat", contents);
  dir.writeFile("mnt/AGESTATS.TXT", "old report");
  if (!mount->remountReadOnly()) GTEST_SKIP() << mount->whyNot();
  // The existing report opens as on a write-protected disk; its first write-out fails.
  openForOutput(rt, openSite, "AGESTATS.TXT", 1);
  // Three bytes stay in the buffer, so the error is put off until the close writes them out.
  EXPECT_FALSE(writeText(1, "new").has_value());
  expectError(raisedBy([&] { closeChannels(rt, closeSite, std::vector<std::int16_t>{1}); }),
              ErrorNumber::PermissionDenied, closeSite);
  EXPECT_EQ(rt.channels.find(1), nullptr);
  // Unlike the existing report, a new file has to be created at the open, so the refusal comes
  // there. Channel 1 is free again after the failed close.
  expectError(raisedBy([&] { openForOutput(rt, openSite, "NEW.TXT", 1); }),
              ErrorNumber::PermissionDenied, openSite);
  expectError(raisedBy([&] { openForRandom(rt, openSite, "missing.dat", 8, 370); }),
              ErrorNumber::PermissionDenied, openSite);
  openForRandom(rt, openSite, "userfile.dat", 9, 370);
  EXPECT_EQ(fileLength(rt, lengthSite, 9), 740);
  // 740 bytes are exactly two records, so record 2 is complete and needs no zeros.
  EXPECT_EQ(record(9, 2, 370), contents.substr(370));
  EXPECT_EQ(raisedBy([&] { closeAllChannels(rt); }), std::nullopt);
  EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
  EXPECT_EQ(fileOnMount("AGESTATS.TXT"), "old report");
  EXPECT_FALSE(dir.exists("mnt/NEW.TXT"));
  EXPECT_FALSE(dir.exists("mnt/missing.dat"));
}

}  // namespace
}  // namespace korvante
