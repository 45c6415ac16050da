// The Win32 platform's files on a real file system, in what only Windows has: share modes,
// the read-only attribute set through the API, hard links made through the API, symbolic
// links, drives. The cases of
// every host are in tests/platform/files_test.cpp.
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

std::wstring widePath(const std::string& path) {
  return std::filesystem::path(path).wstring();
}

// What another program holds open while the platform opens the same file.
class HeldFile {
 public:
  HeldFile(const std::string& path, DWORD access, DWORD sharing)
      : handle_(::CreateFileW(widePath(path).c_str(), access, sharing, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

class Win32Files : public ::testing::Test {
 protected:
  ScratchDirectory dir;
  Win32Platform platform;
};

struct OpenCase {
  std::string name;
  std::function<void(const ScratchDirectory&)> prepare;
  std::string fileName;
  AccessMode access;
  PlatformError expected;
};

void plainFile(const ScratchDirectory& dir) {
  dir.writeFile("user.dat", "0123456789");
}

void readOnlyFile(const ScratchDirectory& dir) {
  plainFile(dir);
  ASSERT_TRUE(
      ::SetFileAttributesW(widePath(dir.pathOf("user.dat")).c_str(), FILE_ATTRIBUTE_READONLY));
}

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
    EXPECT_EQ(dir.readFile("user.dat"), "0123456789");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Win32Files, OpenOutcome,
    // Missing files and directories, directories, the read-only attribute and names in another
    // case are cases of every host, in files_test.cpp.
    // A hard link is written as on every host; the channels keep output off the user file.
    ::testing::Values(OpenCase{"hard link written", hardLink, "report.txt", AccessMode::WriteOnly,
                               PlatformError::None},
                      OpenCase{"hard link read", hardLink, "report.txt", AccessMode::ReadOnly,
                               PlatformError::None},
                      // The read-only attribute set through the API itself.
                      OpenCase{"read-only attribute read-write", readOnlyFile, "user.dat",
                               AccessMode::ReadWrite, PlatformError::AccessDenied},
                      OpenCase{"read-only attribute write-only", readOnlyFile, "user.dat",
                               AccessMode::WriteOnly, PlatformError::AccessDenied},
                      OpenCase{"read-only attribute read-only", readOnlyFile, "user.dat",
                               AccessMode::ReadOnly, PlatformError::None}),
    testing::CaseName());

// Wine shows a host's symbolic link as the file it points to, so the channels know the files
// a run opened by their identity, whatever name reaches them later. The identities of every
// host are in files_test.cpp.
TEST_F(Win32Files, SymbolicLinkIsRefusedForWritingAndReadsItsFile) {
  dir.writeFile("user.dat", "0123456789");
  // Wine's CreateSymbolicLinkW reports success and makes nothing.
  if (!::CreateSymbolicLinkW(widePath(dir.pathOf("report.txt")).c_str(), L"user.dat",
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
      !dir.exists("report.txt")) {
    GTEST_SKIP() << "no symbolic link can be made here (error " << ::GetLastError() << ")";
  }
  const auto user = platform.openFile(dir.pathOf("user.dat"), AccessMode::ReadWrite);
  ASSERT_EQ(user.error, PlatformError::None);
  const auto userIdentity = platform.fileIdentity(user.value);
  EXPECT_EQ(platform.closeFile(user.value), PlatformError::None);
  EXPECT_EQ(platform.openFile(dir.pathOf("report.txt"), AccessMode::WriteOnly).error,
            PlatformError::AccessDenied);
  EXPECT_EQ(platform.createFile(dir.pathOf("report.txt")).error, PlatformError::AccessDenied);
  const auto link = platform.openFile(dir.pathOf("report.txt"), AccessMode::ReadOnly);
  ASSERT_EQ(link.error, PlatformError::None);
  EXPECT_EQ(platform.fileIdentity(link.value).value, userIdentity.value);
  EXPECT_EQ(platform.closeFile(link.value), PlatformError::None);
  EXPECT_EQ(dir.readFile("user.dat"), "0123456789");
}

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
  ASSERT_TRUE(held.held());
  Win32Platform platform;
  const auto opened = platform.openFile(dir.pathOf("agestats.txt"), c.access);
  EXPECT_EQ(opened.error, c.expected);
  if (opened.ok()) {
    EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None);
  }
}

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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
  EXPECT_TRUE(reader.held());
  EXPECT_EQ(platform.closeFile(first.value), PlatformError::None);
}

// The full paths of every host are in files_test.cpp.
TEST_F(Win32Files, NameFromTheRootTakesTheCurrentDrive) {
  const auto drive = std::filesystem::current_path().root_name().string();
  EXPECT_EQ(platform.fullPath("/data/./u.dat").value, drive + "\\data\\u.dat");
  EXPECT_EQ(platform.fullPath("/").value, drive + "\\");
}

}  // namespace
}  // namespace korvante
