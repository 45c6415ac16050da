// The Win32 platform's files on a real file system: share modes, the read-only attribute,
// names in any case, devices and links.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/win32_platform.h"
#include "support/case_name.h"
#include "support/platform_error_printer.h"
#include "support/scratch_directory.h"

namespace korvante {
namespace {

using testing::ScratchDirectory;

// Runs Win32Platform's file calls against real files in a scratch directory and compares the
// results with what Windows itself shows of them. Two tables drive the parameterized tests: one
// prepares a file and opens it under some name, the other opens it beside a handle taken directly
// from the API. The fixture tests follow longer sequences of creating, writing, reading, cutting
// and closing. Handles are closed before a file is opened again for writing, because a handle
// still open would turn the next open into a sharing violation.
std::wstring widePath(const std::string& path) {
  return std::filesystem::path(path).wstring();
}

// The span borrows the text's memory, so the text must outlive the call it is passed to. A
// literal's terminator is not counted: "abc" gives 3 bytes.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// What another program holds open while the platform opens the same file.
class HeldFile {
 public:
  // OPEN_EXISTING means the file must be there already. A failed open does not throw; it leaves
  // the invalid handle, so a test asks held() before relying on the hold.
  HeldFile(const std::string& path, DWORD access, DWORD sharing)
      : handle_(::CreateFileW(widePath(path).c_str(), access, sharing, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  // A copy would close the same handle a second time.
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

class Win32Files : public ::testing::Test {
 protected:
  // Reads up to `length` bytes from the start of the file and returns only those that arrived.
  // `name` is passed on as it is, so callers give the full path. A failed open is recorded as a
  // test failure and gives an empty string.
  std::string readThrough(const std::string& name, std::size_t length) {
    const auto opened = platform.openFile(name, AccessMode::ReadOnly);
    EXPECT_EQ(opened.error, PlatformError::None) << name;
    if (!opened.ok()) return {};
    std::string bytes(length, '\0');
    const auto got =
        platform.readAt(opened.value, 0, {reinterpret_cast<std::uint8_t*>(bytes.data()), length});
    EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None);
    // Cuts off the zero filling behind a short read: with 10 bytes asked of a 3-byte file, 3
    // remain.
    bytes.resize(got.value);
    return bytes;
  }

  // Members are destroyed in reverse order, so the platform goes before the directory it worked
  // in.
  ScratchDirectory dir;
  Win32Platform platform;
};

// One row of the open table: `prepare` fills an empty scratch directory, then `fileName` is opened
// relative to it. An expected error of None stands for an open that succeeds.
struct OpenCase {
  std::string name;
  std::function<void(const ScratchDirectory&)> prepare;
  std::string fileName;
  AccessMode access;
  PlatformError expected;
};

// OpenOutcome compares user.dat with these ten digits after the open, so the two texts must stay
// the same.
void plainFile(const ScratchDirectory& dir) {
  dir.writeFile("user.dat", "0123456789");
}

// The content is written first, since the attribute would refuse the write afterwards. A failing
// ASSERT here leaves only this helper, not the test that called it.
void readOnlyFile(const ScratchDirectory& dir) {
  plainFile(dir);
  ASSERT_TRUE(
      ::SetFileAttributesW(widePath(dir.pathOf("user.dat")).c_str(), FILE_ATTRIBUTE_READONLY));
}

// The directory takes the name user.dat, so the content check at the end of OpenOutcome passes
// over it as not a regular file.
void directory(const ScratchDirectory& dir) {
  ASSERT_TRUE(std::filesystem::create_directory(dir.pathOf("user.dat")));
}

// CreateHardLinkW takes the new name first and the existing file second. Both names then lead to
// the same data, so damage done through report.txt would show in user.dat.
void hardLink(const ScratchDirectory& dir) {
  plainFile(dir);
  ASSERT_TRUE(::CreateHardLinkW(widePath(dir.pathOf("report.txt")).c_str(),
                                widePath(dir.pathOf("user.dat")).c_str(), nullptr));
}

class OpenOutcome : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenOutcome, ConditionOfTheOpen) {
  const OpenCase& c = GetParam();
  const ScratchDirectory dir;
  c.prepare(dir);
  Win32Platform platform;
  const auto opened = platform.openFile(dir.pathOf(c.fileName), c.access);
  EXPECT_EQ(opened.error, c.expected);
  if (opened.ok()) {
    EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None);
  }
  // A refused open for writing leaves the file as it was.
  if (std::filesystem::is_regular_file(dir.pathOf("user.dat"))) {
    // This holds for opens that succeed as well: opening alone must not cut the file.
    EXPECT_EQ(dir.readFile("user.dat"), "0123456789");
  }
}

// The first three rows separate the two kinds of missing name. A missing last part gives
// FileNotFound; a missing or non-directory part before it, as in user.dat/x.dat, gives
// PathNotFound.
INSTANTIATE_TEST_SUITE_P(
    Win32Files, OpenOutcome,
    ::testing::Values(OpenCase{"missing file", plainFile, "other.dat", AccessMode::ReadOnly,
                               PlatformError::FileNotFound},
                      OpenCase{"missing directory", plainFile, "nowhere/user.dat",
                               AccessMode::ReadOnly, PlatformError::PathNotFound},
                      OpenCase{"file in place of a directory", plainFile, "user.dat/x.dat",
                               AccessMode::ReadOnly, PlatformError::PathNotFound},
                      OpenCase{"directory read-write", directory, "user.dat", AccessMode::ReadWrite,
                               PlatformError::AccessDenied},
                      OpenCase{"directory read-only", directory, "user.dat", AccessMode::ReadOnly,
                               PlatformError::AccessDenied},
                      OpenCase{"read-only attribute read-write", readOnlyFile, "user.dat",
                               AccessMode::ReadWrite, PlatformError::AccessDenied},
                      OpenCase{"read-only attribute write-only", readOnlyFile, "user.dat",
                               AccessMode::WriteOnly, PlatformError::AccessDenied},
                      OpenCase{"read-only attribute read-only", readOnlyFile, "user.dat",
                               AccessMode::ReadOnly, PlatformError::None},
                      OpenCase{"hard link written", hardLink, "report.txt", AccessMode::WriteOnly,
                               PlatformError::AccessDenied},
                      OpenCase{"hard link read", hardLink, "report.txt", AccessMode::ReadOnly,
                               PlatformError::None},
                      OpenCase{"name in other case", plainFile, "USER.DAT", AccessMode::ReadWrite,
                               PlatformError::None}),
    testing::CaseName());

TEST_F(Win32Files, NamesInAnyCaseReachOneFileCreatedAsWritten) {
  const auto created = platform.createFile(dir.pathOf("Report.Txt"));
  ASSERT_EQ(created.error, PlatformError::None);
  EXPECT_EQ(platform.write(created.value, bytesOf("abc")).written, 3u);
  // The handle must be closed before the next creation, which would otherwise end in a sharing
  // violation.
  EXPECT_EQ(platform.closeFile(created.value), PlatformError::None);
  // A second creation under another spelling finds the file and leaves it alone.
  const auto again = platform.createFile(dir.pathOf("REPORT.TXT"));
  ASSERT_EQ(again.error, PlatformError::None);
  EXPECT_EQ(platform.closeFile(again.value), PlatformError::None);
  EXPECT_EQ(readThrough(dir.pathOf("report.txt"), 10), "abc");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // Exactly one entry, in its first spelling, shows that the second creation neither added a file
  // nor renamed the old one.
  EXPECT_EQ(names, std::vector<std::string>{"Report.Txt"});
}

// Wine shows a host's symbolic link as the file it points to, so the channels know the files
// a run opened by their identity, whatever name reaches them later.
TEST_F(Win32Files, EveryNameOfAFileGivesItsIdentity) {
  dir.writeFile("user.dat", "0123456789");
  dir.writeFile("other.txt", "other");
  // Takes over the opened handle and closes it before returning, so the next open of the same file
  // meets no handle of this test. The identity stays comparable after the close.
  const auto identityOf = [&](PlatformResult<FileHandle> opened) {
    EXPECT_EQ(opened.error, PlatformError::None);
    if (!opened.ok()) return FileIdentity{};
    const auto identity = platform.fileIdentity(opened.value);
    EXPECT_EQ(identity.error, PlatformError::None);
    EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None);
    return identity.value;
  };
  const FileIdentity user =
      identityOf(platform.openFile(dir.pathOf("user.dat"), AccessMode::ReadWrite));
  EXPECT_TRUE(user.regularFile);
  EXPECT_EQ(identityOf(platform.openFile(dir.pathOf("USER.DAT"), AccessMode::WriteOnly)), user);
  EXPECT_FALSE(identityOf(platform.openFile(dir.pathOf("other.txt"), AccessMode::WriteOnly)) ==
               user);
  // The device is opened by its bare name, not by a path in the scratch directory.
  const FileIdentity device = identityOf(platform.openFile("NUL", AccessMode::WriteOnly));
  EXPECT_FALSE(device.regularFile);
  // Wine's CreateSymbolicLinkW reports success and makes nothing.
  if (!::CreateSymbolicLinkW(widePath(dir.pathOf("report.txt")).c_str(), L"user.dat",
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
      !dir.exists("report.txt")) {
    // The skip ends the test here, so the link checks stand last and the identity checks above
    // have already run.
    GTEST_SKIP() << "no symbolic link can be made here (error " << ::GetLastError() << ")";
  }
  // Writing through a symbolic link is refused here already; reading reaches the file.
  EXPECT_EQ(platform.openFile(dir.pathOf("report.txt"), AccessMode::WriteOnly).error,
            PlatformError::AccessDenied);
  EXPECT_EQ(platform.createFile(dir.pathOf("report.txt")).error, PlatformError::AccessDenied);
  EXPECT_EQ(identityOf(platform.openFile(dir.pathOf("report.txt"), AccessMode::ReadOnly)), user);
  EXPECT_EQ(dir.readFile("user.dat"), "0123456789");
}

// `heldAccess` and `heldSharing` describe the other program's handle, `access` the platform's own
// open beside it.
struct ShareCase {
  std::string name;
  DWORD heldAccess;
  DWORD heldSharing;
  AccessMode access;
  PlatformError expected;
};

class ShareMode : public ::testing::TestWithParam<ShareCase> {};

// The platform's open asks for DOS's default sharing: others may read what it holds, and it
// shares only reading itself.
TEST_P(ShareMode, OpenBesideAnotherProgramsHandle) {
  const ShareCase& c = GetParam();
  const ScratchDirectory dir;
  dir.writeFile("AGESTATS.TXT", "old");
  const HeldFile held(dir.pathOf("AGESTATS.TXT"), c.heldAccess, c.heldSharing);
  // Without a real hold the open would meet no competitor, and the case would prove nothing about
  // sharing.
  ASSERT_TRUE(held.held());
  Win32Platform platform;
  const auto opened = platform.openFile(dir.pathOf("agestats.txt"), c.access);
  EXPECT_EQ(opened.error, c.expected);
  if (opened.ok()) {
    EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None);
  }
}

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Windows compares both ways: each handle's sharing must admit the other's access. A writer that
// shares reading admits the platform's read, yet the platform's sharing does not admit that
// writer, so the open fails. A reader sharing all passes both comparisons even when the platform
// writes.
INSTANTIATE_TEST_SUITE_P(
    Win32Files, ShareMode,
    ::testing::Values(
        // Another run of this program holds its report.
        ShareCase{"writer sharing reading, written", GENERIC_WRITE, FILE_SHARE_READ,
                  AccessMode::WriteOnly, PlatformError::SharingViolation},
        ShareCase{"writer sharing reading, read", GENERIC_WRITE, FILE_SHARE_READ,
                  AccessMode::ReadOnly, PlatformError::SharingViolation},
        // A program that shows the file while it may change, such as `type`.
        ShareCase{"reader sharing all, written", GENERIC_READ, shareAll, AccessMode::WriteOnly,
                  PlatformError::None},
        ShareCase{"reader sharing all, read and written", GENERIC_READ, shareAll,
                  AccessMode::ReadWrite, PlatformError::None},
        ShareCase{"reader sharing reading, written", GENERIC_READ, FILE_SHARE_READ,
                  AccessMode::WriteOnly, PlatformError::SharingViolation},
        ShareCase{"reader sharing reading, read", GENERIC_READ, FILE_SHARE_READ,
                  AccessMode::ReadOnly, PlatformError::None},
        ShareCase{"exclusive, read", GENERIC_READ, 0, AccessMode::ReadOnly,
                  PlatformError::SharingViolation}),
    testing::CaseName());

TEST_F(Win32Files, HeldReportRefusesASecondWriterUnderAnySpelling) {
  const auto first = platform.createFile(dir.pathOf("AGESTATS.TXT"));
  ASSERT_EQ(first.error, PlatformError::None);
  EXPECT_EQ(platform.createFile(dir.pathOf("agestats.txt")).error, PlatformError::SharingViolation);
  EXPECT_EQ(platform.openFile(dir.pathOf("AgeStats.Txt"), AccessMode::WriteOnly).error,
            PlatformError::SharingViolation);
  // Another program may still read it.
  const HeldFile reader(dir.pathOf("AGESTATS.TXT"), GENERIC_READ, shareAll);
  // The reader gets in only because it shares writing too, as the first handle is still open for
  // writing.
  EXPECT_TRUE(reader.held());
  // The first handle stays open until here, since the refusals above depend on it.
  EXPECT_EQ(platform.closeFile(first.value), PlatformError::None);
}

TEST_F(Win32Files, NulDeviceTakesEverythingAndHasNoLength) {
  for (const std::string name : {"NUL", "nul", "Nul"}) {
    const auto opened = platform.openFile(name, AccessMode::WriteOnly);
    ASSERT_EQ(opened.error, PlatformError::None) << name;
    const WriteResult written = platform.write(opened.value, bytesOf("report\r\n"));
    EXPECT_EQ(written.written, 8u) << name;
    EXPECT_EQ(written.error, PlatformError::None) << name;
    // Cutting a device must count as a success, and the length stays 0 although 8 bytes were just
    // written.
    EXPECT_EQ(platform.truncateHere(opened.value), PlatformError::None) << name;
    const auto length = platform.fileLength(opened.value);
    EXPECT_EQ(length.error, PlatformError::None) << name;
    EXPECT_EQ(length.value, 0u) << name;
    EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None) << name;
  }
  const auto created = platform.createFile("NUL");
  ASSERT_EQ(created.error, PlatformError::None);
  EXPECT_EQ(platform.closeFile(created.value), PlatformError::None);
}

TEST_F(Win32Files, ReadsAtPositionsLeaveTheWritePositionAndTheCutCutsThere) {
  dir.writeFile("data.bin", "0123456789");
  const auto opened = platform.openFile(dir.pathOf("data.bin"), AccessMode::ReadWrite);
  ASSERT_EQ(opened.error, PlatformError::None);
  EXPECT_EQ(platform.write(opened.value, bytesOf("ab")).written, 2u);
  std::array<std::uint8_t, 4> buffer{};
  // Four bytes from offset 5 of "0123456789" are "5678", while the write position stays at 2.
  const auto middle = platform.readAt(opened.value, 5, buffer);
  EXPECT_EQ(middle.value, 4u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "5678");
  // Only the bytes at 8 and 9 are left, so a short read is a count of 2 without an error. A read
  // starting past the end gives 0, also without an error.
  const auto tail = platform.readAt(opened.value, 8, buffer);
  EXPECT_EQ(tail.error, PlatformError::None);
  EXPECT_EQ(tail.value, 2u);
  const auto beyond = platform.readAt(opened.value, 20, buffer);
  EXPECT_EQ(beyond.error, PlatformError::None);
  EXPECT_EQ(beyond.value, 0u);
  // The reads did not move the position the write left at 2.
  EXPECT_EQ(platform.write(opened.value, bytesOf("cd")).written, 2u);
  // The second write replaced "23", giving "abcd456789", so the length is still 10. The write
  // position is now 4, and the cut there leaves "abcd".
  EXPECT_EQ(platform.fileLength(opened.value).value, 10u);
  EXPECT_EQ(platform.truncateHere(opened.value), PlatformError::None);
  EXPECT_EQ(platform.fileLength(opened.value).value, 4u);
  EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None);
  EXPECT_EQ(dir.readFile("data.bin"), "abcd");
}

TEST_F(Win32Files, ReadsBeyondFourGibibytes) {
  // The offset is 5368709123, which does not fit 32 bits. Cut to its low half it would be
  // 1073741827, inside the empty stretch, and the read below would miss "end".
  constexpr std::uint64_t position = (5ull << 30) + 3;
  try {
    dir.writeSparseFile("large.dat", position);
    dir.patchFile("large.dat", position, "end");
  } catch (const std::exception& e) {
    GTEST_SKIP() << "this file system refuses a file of 5 GiB: " << e.what();
  }
  const auto opened = platform.openFile(dir.pathOf("large.dat"), AccessMode::ReadOnly);
  ASSERT_EQ(opened.error, PlatformError::None);
  EXPECT_EQ(platform.fileLength(opened.value).value, position + 3);
  std::array<std::uint8_t, 8> buffer{};
  // Starting one byte early takes in the last zero of the gap, then "end". The file stops there,
  // so 4 of the 8 bytes arrive.
  const auto got = platform.readAt(opened.value, position - 1, buffer);
  EXPECT_EQ(got.value, 4u);
  // The length is given because the literal begins with a zero and would otherwise make an empty
  // string.
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), std::string("\0end", 4));
  EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None);
}

TEST_F(Win32Files, FullPathsInTheHostsSyntaxWithNoTrailingSeparator) {
  const auto current = platform.fullPath(".");
  ASSERT_EQ(current.error, PlatformError::None);
  EXPECT_EQ(current.value, std::filesystem::current_path().string());
  EXPECT_EQ(platform.fullPath("sub/../u.dat").value,
            (std::filesystem::current_path() / "u.dat").string());
  // The current directory belongs to the whole process, so it is saved here and put back before
  // the result is checked.
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(saved.root_path());
  const auto root = platform.fullPath(".");
  std::filesystem::current_path(saved);
  // The root keeps its separator, because a drive letter and colon alone mean the current
  // directory of that drive.
  EXPECT_EQ(root.value, saved.root_name().string() + "\\");
  // A name from the root takes the current drive.
  EXPECT_EQ(platform.fullPath("/data/./u.dat").value, saved.root_name().string() + "\\data\\u.dat");
}

}  // namespace
}  // namespace korvante
