// The host's file services on its real file system, one suite for every host: which condition
// each real situation becomes. The cases that need nothing but the contract run on the fake
// platform's files as well (EveryHostsFiles). What exists on one host only is in
// tests/platform/posix/ and tests/platform/win32/.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_files.h"

namespace korvante {
namespace {

using testing::bytesOf;
using testing::EveryHost;
using testing::EveryHostsFiles;
using testing::HostFiles;
using testing::intentOf;
using testing::nullDevice;
using testing::openHandleCount;

// Makes a directory the current one while it stands.
class CurrentDirectory {
 public:
  // Saves the old directory in the initializer, before the body changes it. The current directory
  // belongs to the whole process, so the change reaches every relative name used while the object
  // stands. If the change throws, the destructor does not run, and nothing needs putting back.
  explicit CurrentDirectory(const std::string& directory)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
  }
  ~CurrentDirectory() { std::filesystem::current_path(saved_); }
  // A copy would put the saved directory back a second time, at the end of its own life, so
  // copying is ruled out.
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  // An absolute path, as current_path() returns it, so the way back does not depend on where the
  // process stands by then.
  std::filesystem::path saved_;
};

// Runs each TYPED_TEST of this suite once for every type in EveryHost, with WorldName naming the
// types in the output. The fixture is a template base there, so its members have to be reached
// through this->, unlike in the HostFiles tests.
TYPED_TEST_SUITE(EveryHostsFiles, EveryHost, testing::WorldName);

TYPED_TEST(EveryHostsFiles, MissingFileAndMissingDirectoryAreToldApart) {
  this->world.writeFile("plain", "x");
  struct Case {
    std::string name;
    PlatformError expected;
  };
  // What decides is whether the directory that should hold the last part exists. The root does, so
  // a missing name directly under it is FileNotFound. "plain" exists but is a regular file, so
  // going through it counts as a missing directory.
  std::vector<Case> cases = {
      {this->at("missing.dat"), PlatformError::FileNotFound},
      {this->at("none/missing.dat"), PlatformError::PathNotFound},
      {this->at("none/deeper/missing.dat"), PlatformError::PathNotFound},
      {this->at("plain/missing.dat"), PlatformError::PathNotFound},
      {"/missing-korvante-file", PlatformError::FileNotFound},
  };
#if !defined(_WIN32)
  // Past the longest name part a POSIX file system takes.
  if (!TypeParam::fake)
    cases.push_back({this->at(std::string(300, 'n')), PlatformError::PathNotFound});
#endif
  for (const Case& c : cases) {
    // The condition must not depend on the access asked for: a missing name gives the same answer
    // for reading as for writing.
    for (const AccessMode mode :
         {AccessMode::ReadWrite, AccessMode::WriteOnly, AccessMode::ReadOnly}) {
      SCOPED_TRACE(c.name + " access " + std::to_string(static_cast<int>(mode)));
      EXPECT_EQ(this->open(c.name, mode).error, c.expected);
    }
  }
  // Creation makes the file at most, not the directories leading to it.
  EXPECT_EQ(this->platform().createFile(this->at("none/missing.dat")).error,
            PlatformError::PathNotFound);
  EXPECT_EQ(this->world.readFile("plain"), "x");
  // A refused open or creation must give back whatever it took on the way, so the count is the one
  // taken before the test.
  EXPECT_EQ(this->world.openHandles(), this->handlesBefore);
}

TEST_F(HostFiles, FullPathsAreTheHostsOwn) {
  const auto saved = std::filesystem::current_path();
  const auto current = platform.fullPath(".");
  ASSERT_EQ(current.error, PlatformError::None);
  EXPECT_EQ(current.value, saved.string());
  // Nothing here makes "sub" or "u.dat": the expected answer comes from joining and folding the
  // name, and "sub/.." cancels out.
  EXPECT_EQ(platform.fullPath("sub/../u.dat").value, (saved / "u.dat").string());
  // The root is current just long enough for one call. The old directory is back before the
  // results are compared, because the later relative names are expected under it.
  std::filesystem::current_path(saved.root_path());
  const auto root = platform.fullPath(".");
  std::filesystem::current_path(saved);
  // The root keeps its separator; no other directory has one at its end.
  EXPECT_EQ(root.value, saved.root_path().string());
  // Both spellings give one path, so a separator at the end cannot make one directory look like
  // two.
  EXPECT_EQ(platform.fullPath(at("sub/")).value, platform.fullPath(at("sub")).value);
  // A name from the root of the current drive, or from the current directory, or through
  // "..", is one path.
  const std::string fromRoot = (saved.root_directory() / saved.relative_path() / "u.dat").string();
  // On Windows fromRoot starts with a separator and lacks the drive, which fullPath has to supply.
  // On a POSIX host there is no drive, and the name is already the expected path.
  EXPECT_EQ(platform.fullPath(fromRoot).value, (saved / "u.dat").string());
  EXPECT_EQ(platform.fullPath("u.dat").value, (saved / "u.dat").string());
  EXPECT_EQ(platform.fullPath("./u.dat").value, (saved / "u.dat").string());
}

// An existing directory is told apart from a missing name: it gives AccessDenied even to a
// read-only open, which a plain file of the same name would allow.
TYPED_TEST(EveryHostsFiles, DirectoryRefusesEveryAccess) {
  this->world.makeDirectory("sub");
  for (const AccessMode mode :
       {AccessMode::ReadWrite, AccessMode::WriteOnly, AccessMode::ReadOnly}) {
    EXPECT_EQ(this->open(this->at("sub"), mode).error, PlatformError::AccessDenied);
  }
  // Creating over an existing directory is refused, although creating over an existing file
  // succeeds and opens that file.
  EXPECT_EQ(this->platform().createFile(this->at("sub")).error, PlatformError::AccessDenied);
  EXPECT_EQ(this->world.openHandles(), this->handlesBefore);
}

TYPED_TEST(EveryHostsFiles, CreateMakesAnEmptyFileAndLeavesAnExistingOneAlone) {
  const auto created = this->platform().createFile(this->at("new.dat"));
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(created.value->identity().regularFile);
  EXPECT_EQ(created.value->close(), PlatformError::None);
  EXPECT_EQ(this->world.readFile("new.dat"), "");
  this->world.writeFile("old.dat", "kept");
  // An existing file is no failure here: the call succeeds and hands back an open file that must
  // be closed like a new one. Its four bytes stay, so creation may not cut what it finds.
  const auto again = this->platform().createFile(this->at("old.dat"));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value->close(), PlatformError::None);
  EXPECT_EQ(this->world.readFile("old.dat"), "kept");
  EXPECT_EQ(this->world.openHandles(), this->handlesBefore);
}

TEST_F(HostFiles, NamesInAnyCaseReachOneFileCreatedAsWritten) {
  const auto created = platform.createFile(at("Report.Txt"));
  ASSERT_EQ(created.error, PlatformError::None);
  // The file that createFile returns can be written at once, with no second open.
  EXPECT_EQ(created.value->write(bytesOf("abc")).written, 3u);
  EXPECT_EQ(created.value->close(), PlatformError::None);
  // A second creation under another spelling finds the file and leaves it alone.
  const auto again = platform.createFile(at("REPORT.TXT"));
  ASSERT_EQ(again.error, PlatformError::None);
  // The first file was closed above, so its identity has to remain readable after close() and
  // still match the one from the new open.
  EXPECT_EQ(again.value->identity(), created.value->identity());
  EXPECT_EQ(again.value->close(), PlatformError::None);
  const auto opened = open(at("report.txt"), AccessMode::ReadWrite);
  ASSERT_EQ(opened.error, PlatformError::None);
  EXPECT_EQ(readAll(*opened.value, 0, 10), "abc");
  EXPECT_EQ(opened.value->close(), PlatformError::None);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // A single entry shows that the second creation made no file beside the first, and its spelling
  // is the one used at the first creation.
  EXPECT_EQ(names, std::vector<std::string>{"Report.Txt"});
  EXPECT_EQ(openHandleCount(), handlesBefore);
}

TYPED_TEST(EveryHostsFiles, PositionedReadsShortOnlyAtTheEnd) {
  this->world.writeFile("data", "0123456789");
  // The random-access channel's opens, which read the file whatever access they check.
  for (const AccessMode mode : {AccessMode::ReadWrite, AccessMode::ReadOnly}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // Calls the platform directly to state the intent in full: the mode is the access to check,
    // FileUse::Reading the use, and the empty list means that no file was opened before.
    const auto opened = this->platform().openFile(this->at("data"), {mode, FileUse::Reading, {}});
    ASSERT_TRUE(opened.ok());
    PlatformFile& file = *opened.value;
    EXPECT_EQ(this->readAll(file, 0, 4), "0123");
    // Four bytes from position 7 of a ten-byte file leave just bytes 7, 8 and 9, so the read comes
    // back short with "789".
    EXPECT_EQ(this->readAll(file, 7, 4), "789");
    EXPECT_EQ(this->readAll(file, 2, 3), "234");
    // Starting exactly at the end, or anywhere past it, reads nothing.
    EXPECT_EQ(this->readAll(file, 10, 4), "");
    EXPECT_EQ(this->readAll(file, 20, 4), "");
    // The largest offset that fits 32 unsigned bits; held in a signed 32-bit number it would turn
    // into -1.
    EXPECT_EQ(this->readAll(file, 4'294'967'295ULL, 4), "");
    const auto length = file.length();
    EXPECT_TRUE(length.ok());
    EXPECT_EQ(length.value, 10U);
    // Reading from the start again after the reads past the end and the length query shows that
    // the position given decides, not where an earlier call stopped.
    EXPECT_EQ(this->readAll(file, 0, 2), "01");
    EXPECT_EQ(file.close(), PlatformError::None);
  }
  EXPECT_EQ(this->world.readFile("data"), "0123456789");
  EXPECT_EQ(this->world.openHandles(), this->handlesBefore);
}

TEST_F(HostFiles, ReadsBeyondFourGibibytes) {
  // This is 5,368,709,123, which does not fit 32 bits. Cut down to 32 bits it would be
  // 1,073,741,827, a place inside the hole that holds zeros, so a lost high part would show up as
  // wrong bytes below.
  constexpr std::uint64_t position = (5ull << 30) + 3;
  try {
    dir.writeSparseFile("large.dat", position);
    dir.patchFile("large.dat", position, "end");
  } catch (const std::exception& e) {
    // The skip also returns from the test, so nothing below runs without the large file.
    GTEST_SKIP() << "this file system refuses a file of 5 GiB: " << e.what();
  }
  const auto opened = open(at("large.dat"), AccessMode::ReadOnly);
  ASSERT_EQ(opened.error, PlatformError::None);
  EXPECT_EQ(opened.value->length().value, position + 3);
  // The read starts one byte before "end": the last zero of the hole, then three letters, then the
  // end of the file, so eight bytes asked give four. The length is passed to std::string because
  // the literal starts with a null character and would otherwise make an empty string.
  EXPECT_EQ(readAll(*opened.value, position - 1, 8), std::string("\0end", 4));
  EXPECT_EQ(opened.value->close(), PlatformError::None);
}

TYPED_TEST(EveryHostsFiles, WritesMoveOnFromTheStartAndTheCutCutsThere) {
  this->world.writeFile("data.bin", "0123456789");
  const auto opened = this->open(this->at("data.bin"), AccessMode::WriteOnly);
  ASSERT_EQ(opened.error, PlatformError::None);
  PlatformFile& file = *opened.value;
  // The open neither cuts the file nor moves to its end: the two bytes land on "01", giving
  // "ab23456789", still ten long.
  EXPECT_EQ(file.write(bytesOf("ab")).written, 2u);
  // Asking for the length leaves the position where the write left it.
  EXPECT_EQ(file.length().value, 10u);
  // Continues at position 2, giving "abcd456789" and leaving the position at 4. The cut then drops
  // everything from there on, so four bytes remain.
  EXPECT_EQ(file.write(bytesOf("cd")).written, 2u);
  EXPECT_EQ(file.cutHere(), PlatformError::None);
  EXPECT_EQ(file.length().value, 4u);
  EXPECT_EQ(file.close(), PlatformError::None);
  EXPECT_EQ(this->world.readFile("data.bin"), "abcd");
}

TYPED_TEST(EveryHostsFiles, CutAtTheStartThenWriteReplacesTheFile) {
  this->world.writeFile("report", "a much longer old report");
  const auto opened = this->open(this->at("report"), AccessMode::WriteOnly);
  ASSERT_TRUE(opened.ok());
  PlatformFile& file = *opened.value;
  // Right after the open the position is 0, so the cut empties the file. Without it the shorter
  // new text would leave the tail of the old report behind.
  EXPECT_EQ(file.cutHere(), PlatformError::None);
  // Read by name while the file is still open for writing, so the cut must take effect before
  // close() and the writer must let others read.
  EXPECT_EQ(this->world.readFile("report"), "");
  const auto first = file.write(bytesOf("new"));
  EXPECT_EQ(first.written, 3U);
  EXPECT_EQ(first.error, PlatformError::None);
  EXPECT_EQ(file.length().value, 3U);
  // Goes on at position 3, where the first write ended, for eight bytes in all.
  EXPECT_EQ(file.write(bytesOf(" text")).written, 5U);
  EXPECT_EQ(file.close(), PlatformError::None);
  EXPECT_EQ(this->world.readFile("report"), "new text");
}

// The random-access channel is only read: its open, whatever access it checked, takes none
// for writing, so a write through it is refused and the file stays as it was.
TYPED_TEST(EveryHostsFiles, AFileOpenedToBeReadRefusesWriting) {
  EXPECT_EQ(this->open(this->at("."), AccessMode::ReadOnly).error, PlatformError::AccessDenied);
  this->world.writeFile("data", "abc");
  for (const AccessMode mode : {AccessMode::ReadWrite, AccessMode::ReadOnly}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const auto opened = this->open(this->at("data"), mode);
    ASSERT_TRUE(opened.ok());
    // The refusal comes at the write, not at the open, which succeeded: nothing is written and the
    // error says why.
    const auto written = opened.value->write(bytesOf("x"));
    EXPECT_EQ(written.written, 0U);
    EXPECT_EQ(written.error, PlatformError::AccessDenied);
    EXPECT_EQ(opened.value->close(), PlatformError::None);
  }
  EXPECT_EQ(this->world.readFile("data"), "abc");
  EXPECT_EQ(this->world.openHandles(), this->handlesBefore);
}

TYPED_TEST(EveryHostsFiles, ReadOnlyFileRefusesWritingToEveryone) {
  this->world.writeFile("readonly", "kept");
  this->world.makeReadOnly("readonly");
  EXPECT_EQ(this->open(this->at("readonly"), AccessMode::ReadWrite).error,
            PlatformError::AccessDenied);
  EXPECT_EQ(this->open(this->at("readonly"), AccessMode::WriteOnly).error,
            PlatformError::AccessDenied);
  // The random-access channel's write-only step is refused too, though it would only read.
  EXPECT_EQ(this->platform()
                .openFile(this->at("readonly"), {AccessMode::WriteOnly, FileUse::Reading, {}})
                .error,
            PlatformError::AccessDenied);
  // Asking for reading alone is the one access that the attribute leaves open.
  const auto readable = this->open(this->at("readonly"), AccessMode::ReadOnly);
  ASSERT_TRUE(readable.ok());
  EXPECT_EQ(this->readAll(*readable.value, 0, 8), "kept");
  EXPECT_EQ(readable.value->close(), PlatformError::None);
  EXPECT_EQ(this->world.readFile("readonly"), "kept");
  EXPECT_EQ(this->world.openHandles(), this->handlesBefore);
}

TEST_F(HostFiles, NameInAnotherCaseOpensTheFile) {
  for (const char* name : {"USER.DAT", "User.Dat", "user.dat"}) {
    SCOPED_TRACE(name);
    // A fresh directory for each spelling, so no earlier round can have left a file under the name
    // being tried.
    testing::ScratchDirectory scratch;
    scratch.writeFile("user.dat", "0123456789");
    for (const AccessMode mode :
         {AccessMode::ReadWrite, AccessMode::WriteOnly, AccessMode::ReadOnly}) {
      const auto opened = open(scratch.pathOf(name), mode);
      EXPECT_EQ(opened.error, PlatformError::None);
      if (opened.ok()) {
        EXPECT_EQ(opened.value->close(), PlatformError::None);
      }
    }
    // The write-only open in the loop was closed without a write or a cut, so opening for output
    // alone must leave all ten bytes.
    EXPECT_EQ(scratch.readFile("user.dat"), "0123456789");
  }
  EXPECT_EQ(openHandleCount(), handlesBefore);
}

// A hard link is one more name of the file, opened in every access as any name is, and every
// name gives the file's identity, which the open refuses output to once the run has opened it.
TEST_F(HostFiles, EveryNameOfAFileGivesItsIdentity) {
  dir.writeFile("user.dat", "user");
  dir.writeFile("other.txt", "other");
  ASSERT_TRUE(std::filesystem::create_directory(at("sub")));
  std::filesystem::create_hard_link(at("user.dat"), at("sub/linked.dat"));
  // The names without a directory in front resolve against the scratch directory from here on. As
  // a local object this goes before the fixture and its directory do.
  const CurrentDirectory inScratch(dir.path());
  std::vector<std::string> names = {at("user.dat"),     "user.dat",       "USER.DAT",
                                    "sub/../user.dat",  "sub/linked.dat", "sub/LINKED.DAT",
                                    "./sub/../USER.DAT"};
#if defined(_WIN32)
  // From the current drive's root, and the short name that Windows keeps beside a long one.
  names.push_back("\\" + std::filesystem::path(at("user.dat")).relative_path().string());
  std::wstring shortName(MAX_PATH, L'\0');
  // On success the call returns the length without the closing null, so the resize trims the
  // buffer to the name. A failure returns 0 and leaves an empty string, which the next lines
  // report and keep out of the list.
  shortName.resize(::GetShortPathNameW(std::filesystem::path(at("sub/linked.dat")).c_str(),
                                       shortName.data(), MAX_PATH));
  EXPECT_FALSE(shortName.empty());
  if (!shortName.empty()) names.push_back(std::filesystem::path(shortName).string());
#endif
  const FileIdentity user = identityThrough(at("user.dat"), AccessMode::ReadOnly);
  EXPECT_TRUE(user.regularFile);
  for (const AccessMode mode :
       {AccessMode::ReadWrite, AccessMode::ReadOnly, AccessMode::WriteOnly}) {
    SCOPED_TRACE(static_cast<int>(mode));
    for (const std::string& name : names) EXPECT_EQ(identityThrough(name, mode), user) << name;
    const FileIdentity other = identityThrough(at("other.txt"), mode);
    EXPECT_TRUE(other.regularFile);
    // Without a second file, an identity that compared equal to everything would pass the loop
    // above.
    EXPECT_FALSE(other == user);
  }
  EXPECT_FALSE(identityThrough(nullDevice, AccessMode::WriteOnly).regularFile);
  EXPECT_EQ(dir.readFile("user.dat"), "user");
  EXPECT_EQ(dir.readFile("other.txt"), "other");
  EXPECT_EQ(openHandleCount(), handlesBefore);
}

// No output open reaches a regular file the run opened before, under any name; it may still
// be read again, and a device is no such file.
TEST_F(HostFiles, OutputToAFileOpenedBeforeIsRefused) {
  dir.writeFile("user.dat", "user");
  std::filesystem::create_hard_link(at("user.dat"), at("linked.dat"));
  const auto user = open(at("user.dat"), AccessMode::ReadOnly);
  ASSERT_TRUE(user.ok());
  const auto device = open(nullDevice, AccessMode::WriteOnly);
  ASSERT_TRUE(device.ok());
  // The list stands for what a run has opened so far. It holds a regular file and a device, so the
  // opens below show that just the first kind blocks output.
  const FileIdentity opened[] = {user.value->identity(), device.value->identity()};
  for (const char* name : {"user.dat", "USER.DAT", "linked.dat"}) {
    SCOPED_TRACE(name);
    // "linked.dat" shares no part of its spelling with "user.dat", so comparing names could not
    // refuse it; the identity has to be compared.
    EXPECT_EQ(platform.openFile(at(name), {AccessMode::WriteOnly, FileUse::Output, opened}).error,
              PlatformError::AccessDenied);
    // The same list with FileUse::Reading is no obstacle, even though the mode asks for ReadWrite.
    const auto again =
        platform.openFile(at(name), {AccessMode::ReadWrite, FileUse::Reading, opened});
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value->close(), PlatformError::None);
  }
  const auto toDevice =
      platform.openFile(nullDevice, {AccessMode::WriteOnly, FileUse::Output, opened});
  EXPECT_TRUE(toDevice.ok());
  // Both files stay open through all the opens above, so the second reading open also had to live
  // beside the first.
  EXPECT_EQ(user.value->close(), PlatformError::None);
  EXPECT_EQ(device.value->close(), PlatformError::None);
  if (toDevice.ok()) {
    EXPECT_EQ(toDevice.value->close(), PlatformError::None);
  }
  EXPECT_EQ(dir.readFile("user.dat"), "user");
  EXPECT_EQ(openHandleCount(), handlesBefore);
}

TEST_F(HostFiles, OneWriterAtATime) {
  dir.writeFile("report", "old");
  const auto first = open(at("report"), AccessMode::WriteOnly);
  ASSERT_TRUE(first.ok());
  // Another platform stands for another run; the hold is the file's, whatever the spelling.
  HostPlatform second;
  // The first open holds the file from the moment it succeeds; nothing has been written through it
  // yet.
  EXPECT_EQ(second.openFile(at("report"), intentOf(AccessMode::WriteOnly)).error,
            PlatformError::SharingViolation);
  EXPECT_EQ(second.openFile(at("REPORT"), intentOf(AccessMode::WriteOnly)).error,
            PlatformError::SharingViolation);
  // Closing ends the hold, which is why the third platform's open succeeds where the second's two
  // were refused.
  EXPECT_EQ(first.value->close(), PlatformError::None);
  HostPlatform third;
  const auto after = third.openFile(at("report"), intentOf(AccessMode::WriteOnly));
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(after.value->close(), PlatformError::None);
  // Four write-only opens, two granted and two refused, and the old text is still there: the file
  // is cut by cutHere(), not by opening.
  EXPECT_EQ(dir.readFile("report"), "old");
  EXPECT_EQ(openHandleCount(), handlesBefore);
}

// A file not closed by its owner is closed when it goes.
TYPED_TEST(EveryHostsFiles, AFileThatGoesIsClosed) {
  this->world.writeFile("report", "old");
  {
    // The result lives in this inner block and is never closed by hand, so leaving the block has
    // to do it.
    const auto opened = this->open(this->at("report"), AccessMode::WriteOnly);
    ASSERT_TRUE(opened.ok());
  }
  EXPECT_EQ(this->world.openHandles(), this->handlesBefore);
  // The writer's hold must have gone with the file as well; otherwise this open would meet a
  // SharingViolation.
  const auto again = this->open(this->at("report"), AccessMode::WriteOnly);
  EXPECT_TRUE(again.ok());
}

TYPED_TEST(EveryHostsFiles, NullDeviceTakesEverythingIsNotCutAndHasNoLength) {
  for (const AccessMode mode : {AccessMode::WriteOnly, AccessMode::ReadWrite}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const auto opened = this->open(this->world.device(), mode);
    ASSERT_EQ(opened.error, PlatformError::None);
    PlatformFile& file = *opened.value;
    EXPECT_FALSE(file.identity().regularFile);
    // A device has nothing to cut, yet the call reports success, so a caller can cut and write in
    // the same order as for a file.
    EXPECT_EQ(file.cutHere(), PlatformError::None);
    const WriteResult written = file.write(bytesOf("report\r\n"));
    EXPECT_EQ(written.written, 8u);
    EXPECT_EQ(written.error, PlatformError::None);
    // Even after the eight bytes of "report\r\n" were accepted, the length is 0 without an error,
    // since the device keeps nothing.
    const auto length = file.length();
    EXPECT_EQ(length.error, PlatformError::None);
    EXPECT_EQ(length.value, 0u);
    EXPECT_EQ(file.close(), PlatformError::None);
  }
  // A second output open of a device is no second writer of a file: it holds no data to lose.
  const auto one = this->open(this->world.device(), AccessMode::WriteOnly);
  const auto two = this->open(this->world.device(), AccessMode::WriteOnly);
  ASSERT_TRUE(one.ok());
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(one.value->close(), PlatformError::None);
  EXPECT_EQ(two.value->close(), PlatformError::None);
  // The device already exists, so creation opens it as it would an existing file.
  const auto created = this->platform().createFile(this->world.device());
  ASSERT_EQ(created.error, PlatformError::None);
  EXPECT_EQ(created.value->close(), PlatformError::None);
  EXPECT_EQ(this->world.openHandles(), this->handlesBefore);
}

}  // namespace
}  // namespace korvante
