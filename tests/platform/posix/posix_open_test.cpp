// The POSIX file services on the real file system, in what only a POSIX host has: links,
// permission bits, unprivileged users, descriptors, tmpfs mounts and interrupted calls. The
// cases of every host are in tests/platform/files_test.cpp.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_files.h"
#include "platform/posix/posix_errors.h"
#include "support/posix/file_faults.h"
#include "support/posix/tmpfs_mount.h"
#include "support/scratch_directory.h"

namespace korvante {
namespace {

using testing::bytesOf;
using testing::intentOf;

// Adds nothing to the shared fixture, but PosixTmpfsTest derives from it too, so a member added
// here also reaches the tests on the small tmpfs.
class PosixFilesTest : public testing::HostFiles {};

// The current directory belongs to the whole process. All results are therefore gathered between
// the two chdir calls and checked only after the return, since an ASSERT failing in between would
// leave the later tests running in the scratch directory.
TEST_F(PosixFilesTest, RelativeNameIsLookedUpInTheCurrentDirectory) {
  const auto current = platform.fullPath(".");
  ASSERT_TRUE(current.ok());
  char buffer[4096];
  // The buffer serves twice: as the expected value of fullPath(".") and as the way back from the
  // scratch directory.
  ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
  EXPECT_EQ(current.value, buffer);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  const auto inHere = open("missing.dat", AccessMode::ReadOnly);
  const auto below = open("none/missing.dat", AccessMode::ReadOnly);
  const auto directory = platform.fullPath(".");
  // This test makes neither sub nor u.dat, yet a full name is expected: "sub/.." is folded away
  // and only "/u.dat" is left below the current directory.
  const auto relative = platform.fullPath("sub/../u.dat");
  ASSERT_EQ(::chdir(buffer), 0);
  EXPECT_EQ(inHere.error, PlatformError::FileNotFound);
  EXPECT_EQ(below.error, PlatformError::PathNotFound);
  // The current directory is reported with its links resolved, while dir.path() may lead through
  // one, so the expected names are built from the real path.
  char resolved[4096];
  ASSERT_NE(::realpath(dir.path().c_str(), resolved), nullptr);
  EXPECT_EQ(directory.value, resolved);
  EXPECT_EQ(relative.value, std::string(resolved) + "/u.dat");
  // An absolute name needs no current directory; the host's limit is its own.
  EXPECT_EQ(platform.fullPath("/a/./b//c/").value, "/a/b/c");
  // The name is 5001 characters long with its slash, past Linux's PATH_MAX of 4096.
  EXPECT_EQ(platform.fullPath("/" + std::string(5000, 'n')).error, PlatformError::NameTooLong);
}

TEST_F(PosixFilesTest, NoFreeDescriptorIsNoFreeHandle) {
  // Written before the descriptors run out, because making the file needs one itself.
  dir.writeFile("data", "abc");
  PlatformError opening{}, creating{};
  {
    // The block bounds the life of noneLeft. Both errors are carried out of it, so that the
    // checks, and the look for "new", run once it is gone.
    const testing::NoFreeDescriptors noneLeft;
    opening = open(at("data"), AccessMode::ReadOnly).error;
    creating = platform.createFile(at("new")).error;
  }
  EXPECT_EQ(opening, PlatformError::NoFreeHandle);
  EXPECT_EQ(creating, PlatformError::NoFreeHandle);
  EXPECT_FALSE(dir.exists("new"));
}

// Root passes over permission bits, so the opens run in an unprivileged child. A failed
// expectation there would not count in this process, which is why the child writes its outcomes to
// standard output as one line and the parent compares that.
TEST_F(PosixFilesTest, PermissionBitsAreAccessDenied) {
  dir.writeFile("readonly", "r");
  ASSERT_EQ(::chmod(at("readonly").c_str(), 0444), 0);
  // Mode 0555 lets a user list and enter the directory but not add an entry, so the create of
  // locked/new fails on the directory and not on the file.
  ASSERT_EQ(::mkdir(at("locked").c_str(), 0555), 0);
  const std::string readonlyPath = "readonly";
  const std::string lockedPath = "locked/new";
  const auto child = testing::runUnprivileged(dir.path(), [&] {
    HostPlatform childPlatform;
    const PlatformError conditions[] = {
        childPlatform.openFile(readonlyPath, intentOf(AccessMode::ReadWrite)).error,
        childPlatform.openFile(readonlyPath, intentOf(AccessMode::WriteOnly)).error,
        childPlatform.createFile(lockedPath).error,
    };
    std::string report;
    for (const PlatformError condition : conditions) {
      report += ::testing::PrintToString(condition) + " ";
    }
    const auto readable = childPlatform.openFile(readonlyPath, intentOf(AccessMode::ReadOnly));
    report += readable.ok() ? "readable" : "unreadable";
    return ::write(STDOUT_FILENO, report.data(), report.size()) < 0 ? 1 : 0;
  });
  // Asked before the exit code is looked at, so that a host which cannot run the child skips the
  // test instead of failing it.
  if (const std::string why = testing::whyNotRunUnprivileged(child); !why.empty()) {
    GTEST_SKIP() << why;
  }
  ASSERT_EQ(child.exitCode, 0);
  EXPECT_EQ(child.output, "AccessDenied AccessDenied AccessDenied readable");
  EXPECT_FALSE(dir.exists("locked/new"));
}

// Each file's content is its own name, so what is read back tells which spelling was opened. The
// fourth case has three candidates and no exact match: it expects USERFILE.DAT, which is written
// second but comes first in byte order, so the order of creation must not decide. The file system
// has to tell case apart, or the entries would fall together.
TEST_F(PosixFilesTest, NameInAnyCaseTakesTheExactSpellingFirst) {
  struct Case {
    std::vector<std::string> entries;  // each file holds its own name
    std::string name;
    std::string opened;  // empty: file not found
  };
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
    // A new directory for each case, because a spelling left by an earlier one could match and
    // change the result.
    testing::ScratchDirectory scratch;
    ASSERT_EQ(::mkdir(scratch.pathOf("sub").c_str(), 0755), 0);
    // Entries are listed without a directory. For "sub/userfile.dat" the prefix puts USERFILE.DAT
    // into sub, so the last part of the name is the one that differs in case.
    const std::string prefix = c.name.starts_with("sub/") ? "sub/" : "";
    for (const std::string& entry : c.entries) scratch.writeFile(prefix + entry, entry);
    const auto opened = open(scratch.pathOf(c.name), AccessMode::ReadOnly);
    if (c.opened.empty()) {
      // The near misses are one character short, one character long, and with an underscore for
      // the dot: neither a prefix nor a pattern may count as a match.
      EXPECT_EQ(opened.error, PlatformError::FileNotFound);
      continue;
    }
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(readAll(*opened.value, 0, 64), c.opened);
    EXPECT_EQ(opened.value->close(), PlatformError::None);
  }
  // Opens that found nothing are counted too, so a search must give back whatever descriptors it
  // used.
  EXPECT_EQ(testing::openDescriptorCount(), handlesBefore);
}

// This runs in the test's own process, which may be root's. The kernel would then grant the write,
// so the refusal has to follow from the file's mode and not only from a failed system call.
TEST_F(PosixFilesTest, OwnerWriteBitClearIsReadOnlyForEveryone) {
  dir.writeFile("readonly", "kept");
  ASSERT_EQ(::chmod(at("readonly").c_str(), 0444), 0);
  // Others may write it, the owner may not: still read-only.
  dir.writeFile("othersonly", "kept");
  // In 0466 the owner has 4, read only, while group and others have 6, read and write.
  ASSERT_EQ(::chmod(at("othersonly").c_str(), 0466), 0);
  for (const char* name : {"readonly", "othersonly"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(open(at(name), AccessMode::ReadWrite).error, PlatformError::AccessDenied);
    EXPECT_EQ(open(at(name), AccessMode::WriteOnly).error, PlatformError::AccessDenied);
    const auto readable = open(at(name), AccessMode::ReadOnly);
    ASSERT_TRUE(readable.ok());
    EXPECT_EQ(readable.value->close(), PlatformError::None);
    EXPECT_EQ(dir.readFile(name), "kept");
  }
  EXPECT_EQ(testing::openDescriptorCount(), handlesBefore);
}

TEST_F(PosixFilesTest, NothingIsCreatedThroughALink) {
  ASSERT_EQ(::symlink("target.dat", at("dangling").c_str()), 0);
  // The target's directory does not exist either. The create must still answer AccessDenied for
  // the link at the name, not PathNotFound for what lies behind it.
  ASSERT_EQ(::symlink(at("none/target.dat").c_str(), at("deep").c_str()), 0);
  dir.writeFile("existing", "kept");
  ASSERT_EQ(::symlink("existing", at("toexisting").c_str()), 0);
  // A dangling link in another spelling stands where the name stands.
  ASSERT_EQ(::symlink("gone.dat", at("UPPER.DAT").c_str()), 0);
  for (const char* name : {"dangling", "deep", "toexisting", "upper.dat"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform.createFile(at(name)).error, PlatformError::AccessDenied);
  }
  // Neither a second file beside the link UPPER.DAT nor the link's target may have appeared.
  EXPECT_FALSE(dir.exists("upper.dat"));
  EXPECT_FALSE(dir.exists("gone.dat"));
  // An open, unlike a create, follows the link, so the missing target is what it reports; it must
  // not make that target.
  EXPECT_EQ(open(at("dangling"), AccessMode::WriteOnly).error, PlatformError::FileNotFound);
  EXPECT_FALSE(dir.exists("target.dat"));
  EXPECT_FALSE(dir.exists("none"));
  EXPECT_EQ(dir.readFile("existing"), "kept");
  EXPECT_EQ(testing::openDescriptorCount(), handlesBefore);
}

// Symbolic links, relative and absolute, and a hard link must all lead to one identity, whatever
// the access asked for. A file with other content, reached through its own link, must differ, or
// an identity that is equal for everything would pass.
TEST_F(PosixFilesTest, EveryLinkOfAFileGivesItsIdentity) {
  dir.writeFile("user.dat", "user");
  dir.writeFile("other.txt", "other");
  ASSERT_EQ(::symlink("user.dat", at("relative").c_str()), 0);
  ASSERT_EQ(::symlink(at("user.dat").c_str(), at("absolute").c_str()), 0);
  ASSERT_EQ(::link(at("user.dat").c_str(), at("hard").c_str()), 0);
  ASSERT_EQ(::symlink("other.txt", at("elsewhere").c_str()), 0);
  const FileIdentity user = identityThrough(at("user.dat"), AccessMode::ReadOnly);
  EXPECT_TRUE(user.regularFile);
  for (const AccessMode mode :
       {AccessMode::ReadWrite, AccessMode::ReadOnly, AccessMode::WriteOnly}) {
    SCOPED_TRACE(::testing::PrintToString(static_cast<int>(mode)));
    for (const char* name : {"user.dat", "relative", "absolute", "hard"}) {
      EXPECT_EQ(identityThrough(at(name), mode), user) << name;
    }
    const FileIdentity other = identityThrough(at("elsewhere"), mode);
    EXPECT_TRUE(other.regularFile);
    EXPECT_FALSE(other == user);
  }
  // The write-only opens in the loop did not cut the files: opening alone leaves the content as it
  // is.
  EXPECT_EQ(dir.readFile("user.dat"), "user");
  EXPECT_EQ(dir.readFile("other.txt"), "other");
  EXPECT_EQ(testing::openDescriptorCount(), handlesBefore);
}

// The cases of every host are in OneWriterAtATime of files_test.cpp.
TEST_F(PosixFilesTest, TheWritersLockHoldsEveryLinkAndLetsReadersIn) {
  dir.writeFile("report", "old");
  ASSERT_EQ(::link(at("report").c_str(), at("same").c_str()), 0);
  // Stays open until both opens of the second platform are done, since its lock is what they meet.
  const auto first = open(at("report"), AccessMode::WriteOnly);
  ASSERT_TRUE(first.ok());
  // Another platform stands for another run; the lock is the file's, whatever the name.
  HostPlatform second;
  EXPECT_EQ(second.openFile(at("same"), intentOf(AccessMode::WriteOnly)).error,
            PlatformError::SharingViolation);
  // Readers are not held off.
  const auto reader = second.openFile(at("report"), intentOf(AccessMode::ReadWrite));
  // An open for ReadWrite passes while the writer holds the file; the WriteOnly open just above
  // was refused.
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ(reader.value->close(), PlatformError::None);
  EXPECT_EQ(first.value->close(), PlatformError::None);
  // The writer never called cutHere, so the old content is still there after its close.
  EXPECT_EQ(dir.readFile("report"), "old");
  EXPECT_EQ(testing::openDescriptorCount(), handlesBefore);
}

// The null device of every host is in files_test.cpp.
TEST_F(PosixFilesTest, AFullDeviceIsNotCutAndTakesNothing) {
  const auto opened = open("/dev/full", AccessMode::WriteOnly);
  ASSERT_TRUE(opened.ok());
  // A device has no content to cut, so the cut succeeds without effect, and the full device shows
  // only at the write.
  EXPECT_EQ(opened.value->cutHere(), PlatformError::None);
  EXPECT_EQ(opened.value->write(bytesOf("report")).error, PlatformError::DiskFull);
  EXPECT_FALSE(opened.value->identity().regularFile);
  EXPECT_EQ(opened.value->close(), PlatformError::None);
  EXPECT_EQ(testing::openDescriptorCount(), handlesBefore);
}

// A result of -1 with EINTR is tried again; another errno ends the loop at once. With {EINTR,
// ENOSPC} the first call is repeated and the second returns its failure, so two calls are made and
// lastResult is never reached.
TEST(RetryInterrupted, RepeatsOnlyInterruptedCalls) {
  struct Case {
    std::vector<int> failures;  // errno of each failing attempt before the last
    int lastResult;
    int expectedCalls;
  };
  const Case cases[] = {
      {{}, 7, 1},     {{EINTR}, 7, 2},          {{EINTR, EINTR, EINTR}, 0, 4},
      {{EIO}, -1, 1}, {{EINTR, ENOSPC}, -1, 2},
  };
  for (const Case& c : cases) {
    int calls = 0;
    // A system call that fails with each errno in turn, then returns `lastResult`.
    const int result = retryInterrupted([&] {
      ++calls;
      // The count is already raised, so call 1 takes failures[0], and the first call past the list
      // succeeds.
      if (static_cast<std::size_t>(calls) <= c.failures.size()) {
        errno = c.failures[static_cast<std::size_t>(calls) - 1];
        return -1;
      }
      return c.lastResult;
    });
    // If the calls ended within the list, the last one was a failure: {EIO} gives 1 <= 1, hence
    // -1. {EINTR} expects 2 calls against 1 failure, hence lastResult, 7.
    const int expected = c.expectedCalls <= static_cast<int>(c.failures.size()) ? -1 : c.lastResult;
    EXPECT_EQ(result, expected) << calls;
    EXPECT_EQ(calls, c.expectedCalls);
  }
  int pointerCalls = 0;
  static char target = 'x';
  // For a pointer the failure value is nullptr. The third call leaves errno at EINTR as well but
  // returns a pointer, so the result must be tested before errno.
  char* const pointer = retryInterrupted([&]() -> char* {
    errno = EINTR;
    return ++pointerCalls < 3 ? nullptr : &target;
  });
  EXPECT_EQ(pointer, &target);
  EXPECT_EQ(pointerCalls, 3);
}

// The errno values that POSIX gives for outcomes DOS told apart, told apart by what the
// failed call found beside them.
TEST(FromErrno, WhatTheCallFoundTellsTheOutcomesApart) {
  struct Case {
    int error;
    ErrnoFacts facts;
    PlatformError expected;
  };
  // The same errno appears with different facts to show that the facts decide. An omitted fact
  // keeps its default, which for directoryExists cannot be false, as the first two rows differ.
  // Two rows expect None for a call that did fail, so None here does not mean that the call
  // succeeded.
  const Case cases[] = {
      {ENOENT, {}, PlatformError::FileNotFound},
      {ENOENT, {.directoryExists = false}, PlatformError::PathNotFound},
      {EEXIST, {.linkOrDirectoryAtName = true}, PlatformError::AccessDenied},
      {EEXIST, {}, PlatformError::None},
      {EWOULDBLOCK, {}, PlatformError::LockViolation},
      {EWOULDBLOCK, {.outputLock = true}, PlatformError::SharingViolation},
      {ENOLCK, {.outputLock = true}, PlatformError::None},
      {ENAMETOOLONG, {}, PlatformError::PathNotFound},
      {ENAMETOOLONG, {.currentDirectory = true}, PlatformError::NameTooLong},
      {ERANGE, {.currentDirectory = true}, PlatformError::NameTooLong},
      {ERANGE, {}, PlatformError::Other},
      {EROFS, {}, PlatformError::WriteProtected},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fromErrno(c.error, c.facts), c.expected) << c.error;
  }
}

// The same table tells what in a path is at fault for the errno values of a name that reached
// no file, and nothing for the others.
TEST(PathFaultFromErrno, EachCauseOfAMissedNameHasItsOwn) {
  // No facts are passed here: ENOENT alone means a missing directory, whereas fromErrno without
  // facts takes it for a missing file.
  const std::pair<int, PathFault> cases[] = {
      {ENOENT, PathFault::MissingDirectory},
      {ENOTDIR, PathFault::NotADirectory},
      {ELOOP, PathFault::LinkLoop},
      {ENAMETOOLONG, PathFault::NameTooLong},
      {EACCES, PathFault::None},
      {ENOSPC, PathFault::None},
      {EEXIST, PathFault::None},
  };
  for (const auto& [error, expected] : cases) {
    EXPECT_EQ(pathFaultFromErrno(error), expected) << error;
  }
}

class PosixTmpfsTest : public PosixFilesTest {
 protected:
  // The tmpfs is mounted over mnt, so names below "mnt/" reach it while the rest of the directory
  // stays on the ordinary file system. A skip here keeps the test body from running.
  void SetUp() override {
    PosixFilesTest::SetUp();
    ASSERT_EQ(::mkdir(at("mnt").c_str(), 0755), 0);
    mount = std::make_unique<testing::TmpfsMount>(at("mnt"), "size=64k");
    if (!mount->mounted()) GTEST_SKIP() << mount->whyNot();
  }
  // Runs after a skipped or failed SetUp too, where resetting an empty pointer does nothing. The
  // mount object goes while the scratch directory holding its mount point still exists.
  void TearDown() override { mount.reset(); }

  std::unique_ptr<testing::TmpfsMount> mount;
};

TEST_F(PosixTmpfsTest, FullDiskTakesPartOfAWriteAndSaysWhy) {
  const auto created = platform.createFile(at("mnt/big"));
  ASSERT_TRUE(created.ok());
  PlatformFile& file = *created.value;
  // 100,000 bytes do not fit into the 64 KiB (65,536 bytes) of the mount, so the write must stop
  // part way.
  const std::string bytes(100'000, 'b');
  const auto written = file.write(bytesOf(bytes));
  EXPECT_EQ(written.error, PlatformError::DiskFull);
  // Only the range is checked, not an exact count; the length and the content are then held
  // against the count that was reported.
  EXPECT_GT(written.written, 0U);
  EXPECT_LT(written.written, bytes.size());
  EXPECT_EQ(file.length().value, written.written);
  // The first write must have used up the space, so that not even one byte more is taken.
  const auto more = file.write(bytesOf("x"));
  EXPECT_EQ(more.written, 0U);
  EXPECT_EQ(more.error, PlatformError::DiskFull);
  EXPECT_EQ(file.close(), PlatformError::None);
  EXPECT_EQ(dir.readFile("mnt/big"), bytes.substr(0, written.written));
}

TEST_F(PosixTmpfsTest, ReadOnlyFileSystemIsWriteProtected) {
  // Both files and the mode are set before the remount, after which nothing on this file system
  // can be changed.
  dir.writeFile("mnt/data", "abc");
  dir.writeFile("mnt/readonly", "r");
  ASSERT_EQ(::chmod(at("mnt/readonly").c_str(), 0444), 0);
  if (!mount->remountReadOnly()) GTEST_SKIP() << mount->whyNot();
  // An existing file opens for writing; the cut and every write fail, as on a
  // write-protected disk, and the random-access channel's open still reads.
  struct Case {
    AccessMode access;
    FileUse use;
  };
  // Linux refuses to open a file for writing on a read-only mount, yet these opens must succeed:
  // the write-protection is to be reported by cutHere and write instead.
  for (const Case c :
       {Case{AccessMode::WriteOnly, FileUse::Output}, Case{AccessMode::ReadWrite, FileUse::Reading},
        Case{AccessMode::WriteOnly, FileUse::Reading}}) {
    SCOPED_TRACE(static_cast<int>(c.use));
    const auto opened = platform.openFile(at("mnt/data"), {c.access, c.use, {}});
    ASSERT_TRUE(opened.ok());
    PlatformFile& file = *opened.value;
    EXPECT_EQ(file.cutHere(), PlatformError::WriteProtected);
    const auto written = file.write(bytesOf("x"));
    EXPECT_EQ(written.written, 0U);
    EXPECT_EQ(written.error, PlatformError::WriteProtected);
    EXPECT_EQ(file.length().value, 3U);
    if (c.use == FileUse::Reading) {
      // Starts at offset 1 and asks for 10 bytes; the file has 3, so "bc" is what remains.
      EXPECT_EQ(readAll(file, 1, 10), "bc");
    }
    EXPECT_EQ(file.close(), PlatformError::None);
  }
  EXPECT_EQ(platform.createFile(at("mnt/new")).error, PlatformError::WriteProtected);
  // The missing file is reported first, as an open for writing does not create and so never comes
  // to the write-protection.
  EXPECT_EQ(open(at("mnt/new"), AccessMode::WriteOnly).error, PlatformError::FileNotFound);
  // The read-only attribute is refused at the open, before any write-protection shows.
  EXPECT_EQ(open(at("mnt/readonly"), AccessMode::WriteOnly).error, PlatformError::AccessDenied);
  const auto readable = open(at("mnt/data"), AccessMode::ReadOnly);
  ASSERT_TRUE(readable.ok());
  EXPECT_EQ(readAll(*readable.value, 0, 10), "abc");
  EXPECT_EQ(readable.value->close(), PlatformError::None);
  EXPECT_EQ(testing::openDescriptorCount(), handlesBefore);
}

}  // namespace
}  // namespace korvante
