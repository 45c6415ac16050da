// The POSIX file services on the real file system: which condition each real fault becomes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_platform.h"
#include "support/file_faults.h"
#include "support/scratch_directory.h"
#include "support/tmpfs_mount.h"

namespace korvante {
namespace {

// The span points into the text's own storage and copies nothing, so the text must outlive its
// use. The length comes from the view, not from an ending null.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The fixture gives every test its own scratch directory and its own platform. The platform is
// declared after the directory and is therefore destroyed before it. What one test's platform
// remembers about files it has opened does not reach the next test.
class PosixFilesTest : public ::testing::Test {
 protected:
  // The count is taken once the members are constructed, so a descriptor they hold from the start
  // belongs to the baseline. A test that ends by comparing against it shows that refused opens and
  // closed handles leave no descriptor behind.
  void SetUp() override { descriptorsBefore = testing::openDescriptorCount(); }

  std::string at(std::string_view name) const { return dir.pathOf(name); }

  // Reads up to `length` bytes at `position` and returns just the bytes the platform reports as
  // read, so a short read gives a shorter string. The buffer starts as 0xAA, which makes a byte
  // that was counted but not delivered show up in the comparison. The check is an EXPECT because
  // an ASSERT cannot be used in a function that returns a value.
  std::string readAll(FileHandle handle, std::uint64_t position, std::size_t length) {
    std::vector<std::uint8_t> bytes(length, 0xAA);
    const auto read = platform.readAt(handle, position, bytes);
    EXPECT_TRUE(read.ok());
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(read.value)};
  }

  testing::ScratchDirectory dir;
  PosixPlatform platform;
  int descriptorsBefore = 0;
};

TEST_F(PosixFilesTest, MissingFileAndMissingDirectoryAreToldApart) {
  dir.writeFile("plain", "x");
  struct Case {
    std::string name;
    PlatformError expected;
  };
  // The directory part decides: if it exists and only the last name is missing, the file is not
  // found, and the root counts as such a directory. A missing directory at any depth, or a plain
  // file used as one, is a missing path. So is a name of 300 bytes, longer than common file
  // systems allow for one entry.
  const Case cases[] = {
      {at("missing.dat"), PlatformError::FileNotFound},
      {at("none/missing.dat"), PlatformError::PathNotFound},
      {at("none/deeper/missing.dat"), PlatformError::PathNotFound},
      {at("plain/missing.dat"), PlatformError::PathNotFound},
      {"/missing-korvante-file", PlatformError::FileNotFound},
      {at(std::string(300, 'n')), PlatformError::PathNotFound},
  };
  for (const Case& c : cases) {
    // The condition must not depend on the access asked for, so each name is tried with all three
    // modes.
    for (const AccessMode mode :
         {AccessMode::ReadWrite, AccessMode::WriteOnly, AccessMode::ReadOnly}) {
      SCOPED_TRACE(c.name + " access " + std::to_string(static_cast<int>(mode)));
      const auto opened = platform.openFile(c.name, mode);
      EXPECT_EQ(opened.error, c.expected);
    }
  }
  EXPECT_EQ(platform.createFile(at("none/missing.dat")).error, PlatformError::PathNotFound);
  EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
}

TEST_F(PosixFilesTest, RelativeNameIsLookedUpInTheCurrentDirectory) {
  const auto current = platform.currentDirectory();
  ASSERT_TRUE(current.ok());
  char buffer[4096];
  // The current directory belongs to the whole process, so the old one is kept here to be put back
  // before the test ends.
  ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
  EXPECT_EQ(current.value, buffer);
  // Between the two chdir calls the results are only stored; they are checked after the way back.
  // An ASSERT that left the test in between would leave later tests running in the scratch
  // directory.
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  const auto inHere = platform.openFile("missing.dat", AccessMode::ReadOnly);
  const auto below = platform.openFile("none/missing.dat", AccessMode::ReadOnly);
  const auto directory = platform.currentDirectory();
  ASSERT_EQ(::chdir(buffer), 0);
  EXPECT_EQ(inHere.error, PlatformError::FileNotFound);
  EXPECT_EQ(below.error, PlatformError::PathNotFound);
  char resolved[4096];
  // getcwd reports a path without symbolic links, while the scratch directory's path may lead
  // through one. It is resolved first so that both sides name the directory the same way.
  ASSERT_NE(::realpath(dir.path().c_str(), resolved), nullptr);
  EXPECT_EQ(directory.value, resolved);
}

// POSIX open() accepts a directory for reading, so the refusal under ReadOnly needs more than a
// plain open. The descriptor count at the end shows that nothing stays open after such a refusal.
TEST_F(PosixFilesTest, DirectoryRefusesEveryAccess) {
  ASSERT_EQ(::mkdir(at("sub").c_str(), 0777), 0);
  for (const AccessMode mode :
       {AccessMode::ReadWrite, AccessMode::WriteOnly, AccessMode::ReadOnly}) {
    EXPECT_EQ(platform.openFile(at("sub"), mode).error, PlatformError::AccessDenied);
  }
  EXPECT_EQ(platform.createFile(at("sub")).error, PlatformError::AccessDenied);
  EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
}

TEST_F(PosixFilesTest, CreateMakesAnEmptyFileAndLeavesAnExistingOneAlone) {
  const auto created = platform.createFile(at("new.dat"));
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(platform.closeFile(created.value), PlatformError::None);
  EXPECT_EQ(dir.readFile("new.dat"), "");
  dir.writeFile("old.dat", "kept");
  // Creating a file that exists succeeds and gives a handle, but does not cut the file: "kept"
  // must still be there after the close.
  const auto again = platform.createFile(at("old.dat"));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(platform.closeFile(again.value), PlatformError::None);
  EXPECT_EQ(dir.readFile("old.dat"), "kept");
  EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
}

TEST_F(PosixFilesTest, PositionedReadsShortOnlyAtTheEnd) {
  dir.writeFile("data", "0123456789");
  const auto opened = platform.openFile(at("data"), AccessMode::ReadOnly);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(readAll(opened.value, 0, 4), "0123");
  // Ten bytes from position 7 leave three, so a request for four comes back as "789". The next
  // read goes back to position 2, which shows that a read does not depend on where the one before
  // it ended.
  EXPECT_EQ(readAll(opened.value, 7, 4), "789");
  EXPECT_EQ(readAll(opened.value, 2, 3), "234");
  // Position 10 is exactly the end and 4'294'967'295 is the largest 32-bit value, far past it.
  // Both are successful reads of zero bytes, not errors; readAll checks that too.
  EXPECT_EQ(readAll(opened.value, 10, 4), "");
  EXPECT_EQ(readAll(opened.value, 4'294'967'295ULL, 4), "");
  const auto length = platform.fileLength(opened.value);
  EXPECT_TRUE(length.ok());
  EXPECT_EQ(length.value, 10U);
  EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None);
}

TEST_F(PosixFilesTest, CutAtTheStartThenWriteReplacesTheFile) {
  dir.writeFile("report", "a much longer old report");
  const auto opened = platform.openFile(at("report"), AccessMode::WriteOnly);
  ASSERT_TRUE(opened.ok());
  // The handle is fresh, so its position is 0 and the cut there leaves an empty file. The open
  // alone has not emptied it.
  EXPECT_EQ(platform.truncateHere(opened.value), PlatformError::None);
  EXPECT_EQ(dir.readFile("report"), "");
  const auto first = platform.write(opened.value, bytesOf("new"));
  EXPECT_EQ(first.written, 3U);
  EXPECT_EQ(first.error, PlatformError::None);
  // Asking for the length leaves the position where it was.
  EXPECT_EQ(platform.fileLength(opened.value).value, 3U);
  // "new" left the position at 3, so " text" lands behind it and makes eight bytes. A position set
  // back to 0 would overwrite "new" instead.
  EXPECT_EQ(platform.write(opened.value, bytesOf(" text")).written, 5U);
  EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None);
  EXPECT_EQ(dir.readFile("report"), "new text");
}

TEST_F(PosixFilesTest, WriteThroughAReadOnlyHandleIsRefused) {
  const auto opened = platform.openFile(at("."), AccessMode::ReadOnly);
  EXPECT_EQ(opened.error, PlatformError::AccessDenied);
  dir.writeFile("data", "abc");
  const auto readOnly = platform.openFile(at("data"), AccessMode::ReadOnly);
  ASSERT_TRUE(readOnly.ok());
  const auto written = platform.write(readOnly.value, bytesOf("x"));
  EXPECT_EQ(written.written, 0U);
  // Access is judged at the open, which here was rightly granted for reading. The later failure of
  // the write is no AccessDenied but the general condition, with no byte counted as written.
  EXPECT_EQ(written.error, PlatformError::Other);
  EXPECT_EQ(platform.closeFile(readOnly.value), PlatformError::None);
  EXPECT_EQ(dir.readFile("data"), "abc");
}

TEST_F(PosixFilesTest, NoFreeDescriptorIsNoFreeHandle) {
  dir.writeFile("data", "abc");
  PlatformError opening{}, creating{};
  {
    // The errors are only stored while `noneLeft` lives and are checked after its block, so
    // nothing but the two calls under test has to manage without a free descriptor.
    const testing::NoFreeDescriptors noneLeft;
    opening = platform.openFile(at("data"), AccessMode::ReadOnly).error;
    creating = platform.createFile(at("new")).error;
  }
  EXPECT_EQ(opening, PlatformError::NoFreeHandle);
  EXPECT_EQ(creating, PlatformError::NoFreeHandle);
  EXPECT_FALSE(dir.exists("new"));
}

// Root passes over permission bits, so the opens run in an unprivileged child. A 0555 directory
// refuses new entries, which is what createFile meets in "locked".
TEST_F(PosixFilesTest, PermissionBitsAreAccessDenied) {
  dir.writeFile("readonly", "r");
  ASSERT_EQ(::chmod(at("readonly").c_str(), 0444), 0);
  ASSERT_EQ(::mkdir(at("locked").c_str(), 0555), 0);
  const std::string readonlyPath = "readonly";
  const std::string lockedPath = "locked/new";
  const auto child = testing::runUnprivileged(dir.path(), [&] {
    PosixPlatform childPlatform;
    const PlatformError conditions[] = {
        childPlatform.openFile(readonlyPath, AccessMode::ReadWrite).error,
        childPlatform.openFile(readonlyPath, AccessMode::WriteOnly).error,
        childPlatform.createFile(lockedPath).error,
    };
    // The conditions travel to the parent as text on standard output: three numbers, each followed
    // by a space, then a word for the read-only open. The parent compares the whole line, so a
    // wrong condition shows its number in the failure message.
    std::string report;
    for (const PlatformError condition : conditions) {
      report += std::to_string(static_cast<int>(condition)) + " ";
    }
    const auto readable = childPlatform.openFile(readonlyPath, AccessMode::ReadOnly);
    report += readable.ok() ? "readable" : "unreadable";
    if (readable.ok()) childPlatform.closeFile(readable.value);
    return ::write(STDOUT_FILENO, report.data(), report.size()) < 0 ? 1 : 0;
  });
  // A child that could not be run without privileges says nothing about the platform, so the
  // reason is reported as a skip before the exit code is looked at.
  if (const std::string why = testing::whyNotRunUnprivileged(child); !why.empty()) {
    GTEST_SKIP() << why;
  }
  ASSERT_EQ(child.exitCode, 0);
  const std::string denied = std::to_string(static_cast<int>(PlatformError::AccessDenied));
  EXPECT_EQ(child.output, denied + " " + denied + " " + denied + " readable");
  EXPECT_FALSE(dir.exists("locked/new"));
}

TEST_F(PosixFilesTest, NameInAnyCaseTakesTheExactSpellingFirst) {
  struct Case {
    std::vector<std::string> entries;  // each file holds its own name
    std::string name;
    std::string opened;  // empty: file not found
  };
  // An exact spelling wins over the others. Without one, the fourth case expects "USERFILE.DAT",
  // the first of its three entries in byte order, so the answer cannot hang on the order in which
  // the directory lists them. The sixth case holds near misses: one character short, one too many,
  // and an underscore where the dot should be.
  const Case cases[] = {
      {{"USERFILE.DAT"}, "userfile.dat", "USERFILE.DAT"},
      {{"UserFile.Dat"}, "userfile.dat", "UserFile.Dat"},
      {{"userfile.dat", "USERFILE.DAT"}, "userfile.dat", "userfile.dat"},
      {{"Userfile.dat", "USERFILE.DAT", "userFILE.dat"}, "userfile.dat", "USERFILE.DAT"},
      {{"USERFILE.DAT"}, "sub/userfile.dat", "USERFILE.DAT"},
      {{"userfile.da", "userfile.datx", "userfile_dat"}, "userfile.dat", ""},
      {{"agestats.txt"}, "AGESTATS.TXT", "agestats.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " among " + std::to_string(c.entries.size()));
    testing::ScratchDirectory scratch;
    ASSERT_EQ(::mkdir(scratch.pathOf("sub").c_str(), 0755), 0);
    const std::string prefix = c.name.starts_with("sub/") ? "sub/" : "";
    // Each file contains its own name, so reading the opened file tells which of several spellings
    // was taken. For a name below "sub/" the entries go there too, which tests the match inside a
    // subdirectory.
    for (const std::string& entry : c.entries) scratch.writeFile(prefix + entry, entry);
    const auto opened = platform.openFile(scratch.pathOf(c.name), AccessMode::ReadOnly);
    if (c.opened.empty()) {
      EXPECT_EQ(opened.error, PlatformError::FileNotFound);
      continue;
    }
    ASSERT_TRUE(opened.ok());
    // 64 bytes are more than the longest entry name, so one read takes the whole content.
    std::vector<std::uint8_t> bytes(64);
    const auto read = platform.readAt(opened.value, 0, bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(read.value)),
              c.opened);
    EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None);
  }
  EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
}

// A plain open() by root would succeed on both files whatever their bits say. The expected refusal
// therefore rests on the owner's write bit itself and holds for any user running the test.
TEST_F(PosixFilesTest, OwnerWriteBitClearIsReadOnlyForEveryone) {
  dir.writeFile("readonly", "kept");
  ASSERT_EQ(::chmod(at("readonly").c_str(), 0444), 0);
  // Others may write it, the owner may not: still read-only.
  dir.writeFile("othersonly", "kept");
  ASSERT_EQ(::chmod(at("othersonly").c_str(), 0466), 0);
  for (const char* name : {"readonly", "othersonly"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform.openFile(at(name), AccessMode::ReadWrite).error,
              PlatformError::AccessDenied);
    EXPECT_EQ(platform.openFile(at(name), AccessMode::WriteOnly).error,
              PlatformError::AccessDenied);
    const auto readable = platform.openFile(at(name), AccessMode::ReadOnly);
    ASSERT_TRUE(readable.ok());
    EXPECT_EQ(platform.closeFile(readable.value), PlatformError::None);
    EXPECT_EQ(dir.readFile(name), "kept");
  }
  EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
}

TEST_F(PosixFilesTest, NothingIsCreatedThroughALink) {
  // A relative target is looked up from the link's own directory, so a create that followed this
  // link would make "target.dat" in the scratch directory. The target of "deep" lies in a
  // directory that does not exist.
  ASSERT_EQ(::symlink("target.dat", at("dangling").c_str()), 0);
  ASSERT_EQ(::symlink(at("none/target.dat").c_str(), at("deep").c_str()), 0);
  dir.writeFile("existing", "kept");
  ASSERT_EQ(::symlink("existing", at("toexisting").c_str()), 0);
  // A dangling link in another spelling stands where the name stands.
  ASSERT_EQ(::symlink("gone.dat", at("UPPER.DAT").c_str()), 0);
  // "upper.dat" has no entry in that spelling, but the link "UPPER.DAT" matches it in another case
  // and blocks the create, although its target is missing.
  for (const char* name : {"dangling", "deep", "toexisting", "upper.dat"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform.createFile(at(name)).error, PlatformError::AccessDenied);
  }
  EXPECT_FALSE(dir.exists("upper.dat"));
  EXPECT_FALSE(dir.exists("gone.dat"));
  // An output open of a dangling link reports the missing target, unlike createFile, which refuses
  // the link itself. Neither may bring the target into being.
  EXPECT_EQ(platform.openFile(at("dangling"), AccessMode::WriteOnly).error,
            PlatformError::FileNotFound);
  EXPECT_FALSE(dir.exists("target.dat"));
  EXPECT_FALSE(dir.exists("none"));
  EXPECT_EQ(dir.readFile("existing"), "kept");
  EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
}

TEST_F(PosixFilesTest, OutputNeverReachesAFileOpenedBefore) {
  dir.writeFile("user.dat", "user");
  dir.writeFile("other.txt", "other");
  // These links give "user.dat" three further names: two symbolic, one hard. Comparing path text
  // would miss them, and resolving symbolic links would still miss the hard one, so the file
  // itself has to be recognised.
  ASSERT_EQ(::symlink("user.dat", at("relative").c_str()), 0);
  ASSERT_EQ(::symlink(at("user.dat").c_str(), at("absolute").c_str()), 0);
  ASSERT_EQ(::link(at("user.dat").c_str(), at("hard").c_str()), 0);
  ASSERT_EQ(::symlink("other.txt", at("elsewhere").c_str()), 0);
  // Whatever access the first open got (a user file that refuses reading and writing is
  // opened write-only), the file is the run's and takes no output afterwards.
  for (const AccessMode first :
       {AccessMode::ReadWrite, AccessMode::ReadOnly, AccessMode::WriteOnly}) {
    SCOPED_TRACE(static_cast<int>(first));
    // Each round needs a new platform. One that had already opened "user.dat" would refuse the
    // WriteOnly open that starts the last round.
    PosixPlatform run;
    const auto opened = run.openFile(at("user.dat"), first);
    ASSERT_TRUE(opened.ok());
    // The first handle is closed before the output opens are tried, so the refusal comes from what
    // the platform remembers, not from a handle still open.
    EXPECT_EQ(run.closeFile(opened.value), PlatformError::None);
    for (const char* name : {"user.dat", "relative", "absolute", "hard"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(run.openFile(at(name), AccessMode::WriteOnly).error, PlatformError::AccessDenied);
      // Reading it again is no danger.
      const auto again = run.openFile(at(name), AccessMode::ReadOnly);
      ASSERT_TRUE(again.ok());
      EXPECT_EQ(run.closeFile(again.value), PlatformError::None);
    }
    // A symbolic link is no reason for refusal by itself: this one leads to a file the run has not
    // opened yet, and output to it is granted.
    const auto other = run.openFile(at("elsewhere"), AccessMode::WriteOnly);
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(run.closeFile(other.value), PlatformError::None);
  }
  EXPECT_EQ(dir.readFile("user.dat"), "user");
  EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
}

TEST_F(PosixFilesTest, OneWriterAtATime) {
  dir.writeFile("report", "old");
  ASSERT_EQ(::link(at("report").c_str(), at("same").c_str()), 0);
  const auto first = platform.openFile(at("report"), AccessMode::WriteOnly);
  ASSERT_TRUE(first.ok());
  // Another platform stands for another run; the lock is the file's, whatever the name.
  PosixPlatform second;
  // Both platforms live in one process, so the lock must hold between two opens of the same
  // process. An fcntl record lock would not do, because it belongs to the process as a whole.
  EXPECT_EQ(second.openFile(at("report"), AccessMode::WriteOnly).error,
            PlatformError::SharingViolation);
  EXPECT_EQ(second.openFile(at("same"), AccessMode::WriteOnly).error,
            PlatformError::SharingViolation);
  // Readers are not held off.
  const auto reader = second.openFile(at("report"), AccessMode::ReadOnly);
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ(second.closeFile(reader.value), PlatformError::None);
  EXPECT_EQ(platform.closeFile(first.value), PlatformError::None);
  // `second` cannot serve here: it has opened the file for reading, so it would refuse output to
  // it even with the lock gone. A new platform shows that the close alone released the lock.
  PosixPlatform third;
  const auto after = third.openFile(at("report"), AccessMode::WriteOnly);
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(third.closeFile(after.value), PlatformError::None);
  EXPECT_EQ(dir.readFile("report"), "old");
  EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
}

TEST_F(PosixFilesTest, DevicesAreNotCut) {
  struct Case {
    const char* device;
    PlatformError writeError;
  };
  // Cutting a device must count as success, although there is nothing to cut. /dev/full then fails
  // every write for lack of space, which must arrive as DiskFull, while /dev/null accepts
  // everything.
  for (const Case c :
       {Case{"/dev/null", PlatformError::None}, Case{"/dev/full", PlatformError::DiskFull}}) {
    SCOPED_TRACE(c.device);
    const auto opened = platform.openFile(c.device, AccessMode::WriteOnly);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(platform.truncateHere(opened.value), PlatformError::None);
    EXPECT_EQ(platform.write(opened.value, bytesOf("report")).error, c.writeError);
    EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None);
  }
  // A device read before may still take the output, and a second output open of a device is
  // no second writer of a file: neither holds data to lose.
  const auto reader = platform.openFile("/dev/null", AccessMode::ReadWrite);
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ(platform.closeFile(reader.value), PlatformError::None);
  const auto one = platform.openFile("/dev/null", AccessMode::WriteOnly);
  const auto two = platform.openFile("/dev/null", AccessMode::WriteOnly);
  EXPECT_TRUE(one.ok());
  EXPECT_TRUE(two.ok());
  platform.closeFile(one.value);
  platform.closeFile(two.value);
  EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
}

TEST(RetryInterrupted, RepeatsOnlyInterruptedCalls) {
  struct Case {
    std::vector<int> failures;  // errno of each failing attempt before the last
    int lastResult;
    int expectedCalls;
  };
  // A call is repeated only after EINTR. With {EINTR, ENOSPC} the second attempt fails for good
  // and ends the loop after two calls; with {EIO} the first one does. A result of 0 is a success
  // and is handed back like 7.
  const Case cases[] = {
      {{}, 7, 1},     {{EINTR}, 7, 2},          {{EINTR, EINTR, EINTR}, 0, 4},
      {{EIO}, -1, 1}, {{EINTR, ENOSPC}, -1, 2},
  };
  for (const Case& c : cases) {
    int calls = 0;
    // A system call that fails with each errno in turn, then returns `lastResult`.
    const int result = retryInterrupted([&] {
      ++calls;
      if (static_cast<std::size_t>(calls) <= c.failures.size()) {
        errno = c.failures[static_cast<std::size_t>(calls) - 1];
        return -1;
      }
      return c.lastResult;
    });
    // If the calls did not get past the listed failures, the last attempt failed and -1 is
    // expected. {EIO} expects one call for one failure, so -1; {EINTR} expects two calls for one
    // failure, so `lastResult`, 7.
    const int expected = c.expectedCalls <= static_cast<int>(c.failures.size()) ? -1 : c.lastResult;
    EXPECT_EQ(result, expected) << calls;
    EXPECT_EQ(calls, c.expectedCalls);
  }
  int pointerCalls = 0;
  static char target = 'x';
  char* const pointer = retryInterrupted([&]() -> char* {
    // For a function that returns a pointer, nullptr is the failure. errno is EINTR on the third,
    // successful call as well: it must not count unless the result says the call failed.
    errno = EINTR;
    return ++pointerCalls < 3 ? nullptr : &target;
  });
  EXPECT_EQ(pointer, &target);
  EXPECT_EQ(pointerCalls, 3);
}

// Runs the platform on a small file system of its own inside the scratch directory, which a test
// can fill up or turn read-only without touching the rest of the machine. Where it cannot be
// mounted, the skip in SetUp keeps the test body from running.
class PosixTmpfsTest : public PosixFilesTest {
 protected:
  void SetUp() override {
    PosixFilesTest::SetUp();
    ASSERT_EQ(::mkdir(at("mnt").c_str(), 0755), 0);
    mount = std::make_unique<testing::TmpfsMount>(at("mnt"), "size=64k");
    if (!mount->mounted()) GTEST_SKIP() << mount->whyNot();
  }
  // The mount is released before the scratch directory around it is destroyed. This also runs
  // after a skip or a failed mkdir, when `mount` may still be null; reset allows that.
  void TearDown() override { mount.reset(); }

  std::unique_ptr<testing::TmpfsMount> mount;
};

TEST_F(PosixTmpfsTest, FullDiskTakesPartOfAWriteAndSaysWhy) {
  const auto created = platform.createFile(at("mnt/big"));
  ASSERT_TRUE(created.ok());
  // 100'000 bytes are more than the 64k file system can hold, so the write must stop part of the
  // way.
  const std::string bytes(100'000, 'b');
  // When room runs out midway, the system's write() returns a short count and no error; the reason
  // comes only with a further attempt. The result here must carry both, the bytes taken and
  // DiskFull.
  const auto written = platform.write(created.value, bytesOf(bytes));
  EXPECT_EQ(written.error, PlatformError::DiskFull);
  EXPECT_GT(written.written, 0U);
  EXPECT_LT(written.written, bytes.size());
  EXPECT_EQ(platform.fileLength(created.value).value, written.written);
  const auto more = platform.write(created.value, bytesOf("x"));
  EXPECT_EQ(more.written, 0U);
  EXPECT_EQ(more.error, PlatformError::DiskFull);
  EXPECT_EQ(platform.closeFile(created.value), PlatformError::None);
  EXPECT_EQ(dir.readFile("mnt/big"), bytes.substr(0, written.written));
}

TEST_F(PosixTmpfsTest, ReadOnlyFileSystemIsWriteProtected) {
  dir.writeFile("mnt/data", "abc");
  dir.writeFile("mnt/readonly", "r");
  // All files and permission bits must be in place before the remount, since nothing can be
  // changed afterwards.
  ASSERT_EQ(::chmod(at("mnt/readonly").c_str(), 0444), 0);
  if (!mount->remountReadOnly()) GTEST_SKIP() << mount->whyNot();
  // An existing file opens for writing; the cut and every write fail, as on a
  // write-protected disk, and it still reads through a read-write handle.
  // Output first: a file once opened for reading is no longer open to output.
  for (const AccessMode mode : {AccessMode::WriteOnly, AccessMode::ReadWrite}) {
    // The system's open() refuses write access to a file on a read-only file system. The platform
    // must hand out a handle all the same and let the cut and the write report the protection.
    const auto opened = platform.openFile(at("mnt/data"), mode);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(platform.truncateHere(opened.value), PlatformError::WriteProtected);
    const auto written = platform.write(opened.value, bytesOf("x"));
    EXPECT_EQ(written.written, 0U);
    EXPECT_EQ(written.error, PlatformError::WriteProtected);
    if (mode == AccessMode::ReadWrite) {
      EXPECT_EQ(readAll(opened.value, 1, 10), "bc");
    }
    EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None);
  }
  EXPECT_EQ(platform.createFile(at("mnt/new")).error, PlatformError::WriteProtected);
  // A missing file is reported as missing even for output; only the create reaches the protection.
  EXPECT_EQ(platform.openFile(at("mnt/new"), AccessMode::WriteOnly).error,
            PlatformError::FileNotFound);
  // The read-only attribute is refused at the open, before any write-protection shows.
  EXPECT_EQ(platform.openFile(at("mnt/readonly"), AccessMode::WriteOnly).error,
            PlatformError::AccessDenied);
  const auto readable = platform.openFile(at("mnt/data"), AccessMode::ReadOnly);
  ASSERT_TRUE(readable.ok());
  EXPECT_EQ(readAll(readable.value, 0, 10), "abc");
  EXPECT_EQ(platform.closeFile(readable.value), PlatformError::None);
  EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
}

}  // namespace
}  // namespace korvante
