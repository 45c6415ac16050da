// The host's file services on its real file system, one suite for every host: which condition
// each real situation becomes. What exists on one host only is in tests/platform/posix/ and
// tests/platform/win32/.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_files.h"

namespace korvante {
namespace {

using testing::bytesOf;
using testing::HostFiles;
using testing::nullDevice;
using testing::openHandleCount;

// Makes a directory the current one while it stands.
class CurrentDirectory {
 public:
  // Saves the old directory in the initializer, before the change in the body. If the change
  // throws, no object exists, so no destructor runs.
  explicit CurrentDirectory(const std::string& directory)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
  }
  // Restoring here also covers a test that leaves early through a failed ASSERT. A local of this
  // class is destroyed before the fixture's scratch directory, so the process has left that
  // directory by then.
  ~CurrentDirectory() { std::filesystem::current_path(saved_); }
  // A copy would restore the directory a second time, and possibly while the first object still
  // needs its own.
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::filesystem::path saved_;
};

TEST_F(HostFiles, MissingFileAndMissingDirectoryAreToldApart) {
  // A regular file, so that "plain/missing.dat" below has a parent that exists but is no
  // directory.
  dir.writeFile("plain", "x");
  struct Case {
    std::string name;
    PlatformError expected;
  };
  // The parent decides the expected error: a missing last name in an existing directory is
  // FileNotFound, while a parent that is missing or is no directory gives PathNotFound. The root
  // exists, so a missing name directly under it is FileNotFound. The name of 300 characters is
  // tried on POSIX hosts only, and an overlong name counts as PathNotFound there.
  const Case cases[] = {
    {at("missing.dat"), PlatformError::FileNotFound},
    {at("none/missing.dat"), PlatformError::PathNotFound},
    {at("none/deeper/missing.dat"), PlatformError::PathNotFound},
    {at("plain/missing.dat"), PlatformError::PathNotFound},
    {"/missing-korvante-file", PlatformError::FileNotFound},
#if !defined(_WIN32)
    {at(std::string(300, 'n')), PlatformError::PathNotFound},
#endif
  };
  // Each name is tried in three access modes, because the condition must not depend on the access
  // asked for: 18 opens on POSIX hosts, 15 on Windows.
  for (const Case& c : cases) {
    for (const AccessMode mode :
         {AccessMode::ReadWrite, AccessMode::WriteOnly, AccessMode::ReadOnly}) {
      SCOPED_TRACE(c.name + " access " + std::to_string(static_cast<int>(mode)));
      const auto opened = platform.openFile(c.name, mode);
      EXPECT_EQ(opened.error, c.expected);
    }
  }
  // Creating a file does not create the directories that lead to it.
  EXPECT_EQ(platform.createFile(at("none/missing.dat")).error, PlatformError::PathNotFound);
  EXPECT_EQ(dir.readFile("plain"), "x");
  // The fixture counted the open handles in SetUp. An equal count here shows that no refused open
  // left one behind.
  EXPECT_EQ(openHandleCount(), handlesBefore);
}

TEST_F(HostFiles, FullPathsAreTheHostsOwn) {
  const auto saved = std::filesystem::current_path();
  const auto current = platform.fullPath(".");
  ASSERT_EQ(current.error, PlatformError::None);
  EXPECT_EQ(current.value, saved.string());
  // This test never creates "sub", so ".." has to cancel it in the path's text, without "sub"
  // being found on disk.
  EXPECT_EQ(platform.fullPath("sub/../u.dat").value, (saved / "u.dat").string());
  // The current directory belongs to the whole process, so it is changed for a single call and put
  // back before anything is checked.
  std::filesystem::current_path(saved.root_path());
  const auto root = platform.fullPath(".");
  std::filesystem::current_path(saved);
  // The root keeps its separator; no other directory has one at its end.
  EXPECT_EQ(root.value, saved.root_path().string());
  EXPECT_EQ(platform.fullPath(at("sub/")).value, platform.fullPath(at("sub")).value);
  // A name from the root of the current drive, or from the current directory, or through
  // "..", is one path.
  const std::string fromRoot = (saved.root_directory() / saved.relative_path() / "u.dat").string();
  // On Windows fromRoot has no drive letter, and the current drive has to be filled in. On POSIX
  // hosts it already is the full path.
  EXPECT_EQ(platform.fullPath(fromRoot).value, (saved / "u.dat").string());
  EXPECT_EQ(platform.fullPath("u.dat").value, (saved / "u.dat").string());
  EXPECT_EQ(platform.fullPath("./u.dat").value, (saved / "u.dat").string());
}

TEST_F(HostFiles, DirectoryRefusesEveryAccess) {
  ASSERT_TRUE(std::filesystem::create_directory(at("sub")));
  for (const AccessMode mode :
       {AccessMode::ReadWrite, AccessMode::WriteOnly, AccessMode::ReadOnly}) {
    EXPECT_EQ(platform.openFile(at("sub"), mode).error, PlatformError::AccessDenied);
  }
  // Creation accepts a regular file that exists, but a directory of that name is an error.
  EXPECT_EQ(platform.createFile(at("sub")).error, PlatformError::AccessDenied);
  EXPECT_EQ(openHandleCount(), handlesBefore);
}

TEST_F(HostFiles, CreateMakesAnEmptyFileAndLeavesAnExistingOneAlone) {
  const auto created = platform.createFile(at("new.dat"));
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(platform.closeFile(created.value), PlatformError::None);
  EXPECT_EQ(dir.readFile("new.dat"), "");
  dir.writeFile("old.dat", "kept");
  // Creation on an existing name succeeds and opens the file without emptying it. Cutting old
  // content is a separate step, truncateHere.
  const auto again = platform.createFile(at("old.dat"));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(platform.closeFile(again.value), PlatformError::None);
  EXPECT_EQ(dir.readFile("old.dat"), "kept");
  EXPECT_EQ(openHandleCount(), handlesBefore);
}

TEST_F(HostFiles, NamesInAnyCaseReachOneFileCreatedAsWritten) {
  const auto created = platform.createFile(at("Report.Txt"));
  ASSERT_EQ(created.error, PlatformError::None);
  // The three bytes are what tells this file from a new, empty one when the other spellings open
  // it.
  EXPECT_EQ(platform.write(created.value, bytesOf("abc")).written, 3u);
  EXPECT_EQ(platform.closeFile(created.value), PlatformError::None);
  // A second creation under another spelling finds the file and leaves it alone.
  const auto again = platform.createFile(at("REPORT.TXT"));
  ASSERT_EQ(again.error, PlatformError::None);
  EXPECT_EQ(platform.closeFile(again.value), PlatformError::None);
  const auto opened = platform.openFile(at("report.txt"), AccessMode::ReadWrite);
  ASSERT_EQ(opened.error, PlatformError::None);
  // Asks for ten bytes of a file of three, so the read comes back short with "abc" and no error.
  EXPECT_EQ(readAll(opened.value, 0, 10), "abc");
  EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // The listing shows what the opens alone cannot: one entry, in the first spelling. On a
  // case-sensitive file system a plain creation of "REPORT.TXT" would have added a second.
  EXPECT_EQ(names, std::vector<std::string>{"Report.Txt"});
  EXPECT_EQ(openHandleCount(), handlesBefore);
}

TEST_F(HostFiles, PositionedReadsShortOnlyAtTheEnd) {
  dir.writeFile("data", "0123456789");
  const auto opened = platform.openFile(at("data"), AccessMode::ReadOnly);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(readAll(opened.value, 0, 4), "0123");
  // Only the three bytes 7 to 9 remain of the four asked for. At position 10 or past it the count
  // is 0, and readAll still expects success, so the end of the file is no error.
  EXPECT_EQ(readAll(opened.value, 7, 4), "789");
  EXPECT_EQ(readAll(opened.value, 2, 3), "234");
  EXPECT_EQ(readAll(opened.value, 10, 4), "");
  EXPECT_EQ(readAll(opened.value, 20, 4), "");
  // The largest position that fits in 32 bits. Four bytes from here cross that limit, and a
  // position taken as signed 32-bit would turn into -1.
  EXPECT_EQ(readAll(opened.value, 4'294'967'295ULL, 4), "");
  const auto length = platform.fileLength(opened.value);
  EXPECT_TRUE(length.ok());
  EXPECT_EQ(length.value, 10U);
  EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None);
}

TEST_F(HostFiles, ReadsBeyondFourGibibytes) {
  // 5 GiB + 3 = 5368709123, which needs more than 32 bits. Cut to 32 bits it would be 1073741827,
  // a place inside the file that holds none of the text.
  constexpr std::uint64_t position = (5ull << 30) + 3;
  try {
    dir.writeSparseFile("large.dat", position);
    dir.patchFile("large.dat", position, "end");
  } catch (const std::exception& e) {
    GTEST_SKIP() << "this file system refuses a file of 5 GiB: " << e.what();
  }
  const auto opened = platform.openFile(at("large.dat"), AccessMode::ReadOnly);
  ASSERT_EQ(opened.error, PlatformError::None);
  EXPECT_EQ(platform.fileLength(opened.value).value, position + 3);
  // Starts one byte before the text, so the unwritten gap must read as zero. Of the eight bytes
  // asked for, four exist: the zero and "end". The length 4 is given because the literal would
  // otherwise stop at its first zero byte.
  EXPECT_EQ(readAll(opened.value, position - 1, 8), std::string("\0end", 4));
  EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None);
}

TEST_F(HostFiles, ReadsAtPositionsLeaveTheWritePositionAndTheCutCutsThere) {
  dir.writeFile("data.bin", "0123456789");
  const auto opened = platform.openFile(at("data.bin"), AccessMode::ReadWrite);
  ASSERT_EQ(opened.error, PlatformError::None);
  // Moves the write position from 0 to 2. The three reads that follow, in the middle, across the
  // end and beyond it, must leave it there.
  EXPECT_EQ(platform.write(opened.value, bytesOf("ab")).written, 2u);
  std::array<std::uint8_t, 4> buffer{};
  const auto middle = platform.readAt(opened.value, 5, buffer);
  EXPECT_EQ(middle.value, 4u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "5678");
  const auto tail = platform.readAt(opened.value, 8, buffer);
  EXPECT_EQ(tail.error, PlatformError::None);
  EXPECT_EQ(tail.value, 2u);
  const auto beyond = platform.readAt(opened.value, 20, buffer);
  EXPECT_EQ(beyond.error, PlatformError::None);
  EXPECT_EQ(beyond.value, 0u);
  // The reads did not move the position the write left at 2.
  EXPECT_EQ(platform.write(opened.value, bytesOf("cd")).written, 2u);
  // "cd" replaced bytes 2 and 3 inside the file, so the length is still 10 and the position is now
  // 4. That position is where truncateHere cuts, which leaves "abcd".
  EXPECT_EQ(platform.fileLength(opened.value).value, 10u);
  EXPECT_EQ(platform.truncateHere(opened.value), PlatformError::None);
  EXPECT_EQ(platform.fileLength(opened.value).value, 4u);
  EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None);
  EXPECT_EQ(dir.readFile("data.bin"), "abcd");
}

TEST_F(HostFiles, CutAtTheStartThenWriteReplacesTheFile) {
  dir.writeFile("report", "a much longer old report");
  const auto opened = platform.openFile(at("report"), AccessMode::WriteOnly);
  ASSERT_TRUE(opened.ok());
  // A fresh open stands at position 0, so cutting here empties the file. It has to come before the
  // first write, since the cut falls at the current position.
  EXPECT_EQ(platform.truncateHere(opened.value), PlatformError::None);
  // Read while the write-only handle is still open: the hold of a writer does not keep readers
  // out.
  EXPECT_EQ(dir.readFile("report"), "");
  const auto first = platform.write(opened.value, bytesOf("new"));
  EXPECT_EQ(first.written, 3U);
  EXPECT_EQ(first.error, PlatformError::None);
  // Asking for the length leaves the position where it was.
  EXPECT_EQ(platform.fileLength(opened.value).value, 3U);
  // Appends at position 3, so the five bytes follow "new" and the file ends with eight.
  EXPECT_EQ(platform.write(opened.value, bytesOf(" text")).written, 5U);
  EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None);
  EXPECT_EQ(dir.readFile("report"), "new text");
}

TEST_F(HostFiles, WriteThroughAReadOnlyHandleIsRefused) {
  const auto opened = platform.openFile(at("."), AccessMode::ReadOnly);
  EXPECT_EQ(opened.error, PlatformError::AccessDenied);
  dir.writeFile("data", "abc");
  const auto readOnly = platform.openFile(at("data"), AccessMode::ReadOnly);
  ASSERT_TRUE(readOnly.ok());
  const auto written = platform.write(readOnly.value, bytesOf("x"));
  EXPECT_EQ(written.written, 0U);
#if defined(_WIN32)
  EXPECT_EQ(written.error, PlatformError::AccessDenied);
#else
  // POSIX reports a write on a descriptor opened for reading as a bad descriptor, not as a missing
  // permission, hence another condition than on Windows.
  EXPECT_EQ(written.error, PlatformError::Other);
#endif
  EXPECT_EQ(platform.closeFile(readOnly.value), PlatformError::None);
  EXPECT_EQ(dir.readFile("data"), "abc");
}

TEST_F(HostFiles, ReadOnlyFileRefusesWritingToEveryone) {
  dir.writeFile("readonly", "kept");
  makeReadOnly("readonly");
  // The refusal must hold for a privileged user too. POSIX permission bits alone do not stop root
  // from opening such a file for writing.
  EXPECT_EQ(platform.openFile(at("readonly"), AccessMode::ReadWrite).error,
            PlatformError::AccessDenied);
  EXPECT_EQ(platform.openFile(at("readonly"), AccessMode::WriteOnly).error,
            PlatformError::AccessDenied);
  const auto readable = platform.openFile(at("readonly"), AccessMode::ReadOnly);
  ASSERT_TRUE(readable.ok());
  EXPECT_EQ(platform.closeFile(readable.value), PlatformError::None);
  EXPECT_EQ(dir.readFile("readonly"), "kept");
  EXPECT_EQ(openHandleCount(), handlesBefore);
}

TEST_F(HostFiles, NameInAnotherCaseOpensTheFile) {
  for (const char* name : {"USER.DAT", "User.Dat", "user.dat"}) {
    SCOPED_TRACE(name);
    // A new directory for each spelling, so that each is looked up where only "user.dat" was ever
    // made.
    testing::ScratchDirectory scratch;
    scratch.writeFile("user.dat", "0123456789");
    for (const AccessMode mode :
         {AccessMode::ReadWrite, AccessMode::WriteOnly, AccessMode::ReadOnly}) {
      const auto opened = platform.openFile(scratch.pathOf(name), mode);
      EXPECT_EQ(opened.error, PlatformError::None);
      if (opened.ok()) {
        EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None);
      }
    }
    // Two of the three modes allow writing, yet opening alone must not change the content.
    EXPECT_EQ(scratch.readFile("user.dat"), "0123456789");
  }
  EXPECT_EQ(openHandleCount(), handlesBefore);
}

// The channels refuse output to a file that the run opened before under any name, by this.
// A hard link is one more name of the file, opened in every access as any name is: the
// refusal is the channels', on every host alike.
TEST_F(HostFiles, EveryNameOfAFileGivesItsIdentity) {
  dir.writeFile("user.dat", "user");
  dir.writeFile("other.txt", "other");
  ASSERT_TRUE(std::filesystem::create_directory(at("sub")));
  std::filesystem::create_hard_link(at("user.dat"), at("sub/linked.dat"));
  // Lets the relative names below resolve inside the scratch directory. It stays in force to the
  // end of the test, since the names are opened in the loops further down.
  const CurrentDirectory inScratch(dir.path());
  std::vector<std::string> names = {at("user.dat"),     "user.dat",       "USER.DAT",
                                    "sub/../user.dat",  "sub/linked.dat", "sub/LINKED.DAT",
                                    "./sub/../USER.DAT"};
#if defined(_WIN32)
  // From the current drive's root, and the short name that Windows keeps beside a long one.
  names.push_back("\\" + std::filesystem::path(at("user.dat")).relative_path().string());
  std::wstring shortName(MAX_PATH, L'\0');
  // The call returns the length without the final zero, so resize trims the buffer to the name. On
  // failure it returns 0, which leaves an empty string that the check below reports and the list
  // leaves out.
  shortName.resize(::GetShortPathNameW(std::filesystem::path(at("sub/linked.dat")).c_str(),
                                       shortName.data(), MAX_PATH));
  EXPECT_FALSE(shortName.empty());
  if (!shortName.empty()) names.push_back(std::filesystem::path(shortName).string());
#endif
  // Whatever access an open got (a user file that refuses reading and writing is opened
  // write-only), the identity is the file's.
  const FileIdentity user = identityThrough(at("user.dat"), AccessMode::ReadOnly);
  EXPECT_TRUE(user.regularFile);
  for (const AccessMode mode :
       {AccessMode::ReadWrite, AccessMode::ReadOnly, AccessMode::WriteOnly}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // identityThrough closes its handle before it returns, so no writer's hold is left to meet the
    // next open. The identities compared are values that outlive their handles.
    for (const std::string& name : names) EXPECT_EQ(identityThrough(name, mode), user) << name;
    const FileIdentity other = identityThrough(at("other.txt"), mode);
    EXPECT_TRUE(other.regularFile);
    // Without a second file, an identity that is equal for everything would pass the loop above.
    EXPECT_FALSE(other == user);
  }
  // A device has an identity as well, but it is not marked as a regular file.
  EXPECT_FALSE(identityThrough(nullDevice, AccessMode::WriteOnly).regularFile);
  EXPECT_EQ(dir.readFile("user.dat"), "user");
  EXPECT_EQ(dir.readFile("other.txt"), "other");
  EXPECT_EQ(openHandleCount(), handlesBefore);
}

TEST_F(HostFiles, OneWriterAtATime) {
  dir.writeFile("report", "old");
  const auto first = platform.openFile(at("report"), AccessMode::WriteOnly);
  ASSERT_TRUE(first.ok());
  // Another platform stands for another run; the hold is the file's, whatever the spelling.
  HostPlatform second;
  EXPECT_EQ(second.openFile(at("report"), AccessMode::WriteOnly).error,
            PlatformError::SharingViolation);
  EXPECT_EQ(second.openFile(at("REPORT"), AccessMode::WriteOnly).error,
            PlatformError::SharingViolation);
  // The hold ends with the handle: the next platform can open the file for writing while the first
  // two objects still exist.
  EXPECT_EQ(platform.closeFile(first.value), PlatformError::None);
  HostPlatform third;
  const auto after = third.openFile(at("report"), AccessMode::WriteOnly);
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(third.closeFile(after.value), PlatformError::None);
  // Neither the refused opens nor the successful ones cut the file.
  EXPECT_EQ(dir.readFile("report"), "old");
  EXPECT_EQ(openHandleCount(), handlesBefore);
}

TEST_F(HostFiles, NullDeviceTakesEverythingIsNotCutAndHasNoLength) {
  for (const AccessMode mode : {AccessMode::WriteOnly, AccessMode::ReadWrite}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const auto opened = platform.openFile(nullDevice, mode);
    ASSERT_EQ(opened.error, PlatformError::None);
    // Cutting a device succeeds without effect, so the sequence of open, cut and write used for a
    // report works here unchanged.
    EXPECT_EQ(platform.truncateHere(opened.value), PlatformError::None);
    const WriteResult written = platform.write(opened.value, bytesOf("report\r\n"));
    EXPECT_EQ(written.written, 8u);
    EXPECT_EQ(written.error, PlatformError::None);
    const auto length = platform.fileLength(opened.value);
    EXPECT_EQ(length.error, PlatformError::None);
    // Still 0 after eight bytes were accepted, because the device keeps nothing.
    EXPECT_EQ(length.value, 0u);
    EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None);
  }
  // A second output open of a device is no second writer of a file: it holds no data to lose.
  const auto one = platform.openFile(nullDevice, AccessMode::WriteOnly);
  // Opened while the first handle is still open, the situation in which a regular file gives
  // SharingViolation.
  const auto two = platform.openFile(nullDevice, AccessMode::WriteOnly);
  EXPECT_TRUE(one.ok());
  EXPECT_TRUE(two.ok());
  platform.closeFile(one.value);
  platform.closeFile(two.value);
  // The device name already exists, so creation opens it, as it does for an existing file.
  const auto created = platform.createFile(nullDevice);
  ASSERT_EQ(created.error, PlatformError::None);
  EXPECT_EQ(platform.closeFile(created.value), PlatformError::None);
  EXPECT_EQ(openHandleCount(), handlesBefore);
}

}  // namespace
}  // namespace korvante
