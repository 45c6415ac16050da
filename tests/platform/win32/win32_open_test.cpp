// The Win32 platform's files on a real file system, in what only Windows has: share modes,
// the read-only attribute set through the API, hard links made through the API, symbolic
// links, drives. The cases of every host are in tests/platform/files_test.cpp.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/host_platform.h"
#include "support/case_name.h"
#include "support/platform_error_printer.h"
#include "support/scratch_directory.h"

namespace korvante {
namespace {

using testing::ScratchDirectory;

std::wstring widePath(const std::string& path) {
  return std::filesystem::path(path).wstring();
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

OpenIntent reading(AccessMode access, std::span<const FileIdentity> openedBefore = {}) {
  return {access, FileUse::Reading, openedBefore};
}

OpenIntent output(std::span<const FileIdentity> openedBefore = {}) {
  return {AccessMode::WriteOnly, FileUse::Output, openedBefore};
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

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The condition of an open, closing what it opened.
PlatformError outcomeOf(HostPlatform& platform, const std::string& name, const OpenIntent& intent) {
  auto opened = platform.openFile(name, intent);
  if (opened.ok()) {
    EXPECT_EQ(opened.value->close(), PlatformError::None) << name;
  }
  return opened.error;
}

class Win32Files : public ::testing::Test {
 protected:
  // The identity of the file that `name` opens to for reading.
  FileIdentity identityOf(const std::string& name) {
    auto opened = platform.openFile(name, reading(AccessMode::ReadOnly));
    EXPECT_EQ(opened.error, PlatformError::None) << name;
    return opened.ok() ? opened.value->identity() : FileIdentity{};
  }

  ScratchDirectory dir;
  HostPlatform platform;
};

struct OpenCase {
  std::string name;
  std::function<void(const ScratchDirectory&)> prepare;
  std::string fileName;
  OpenIntent intent;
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
  HostPlatform platform;
  EXPECT_EQ(outcomeOf(platform, dir.pathOf(c.fileName), c.intent), c.expected);
  // A refused open for writing leaves the file as it was.
  if (std::filesystem::is_regular_file(dir.pathOf("user.dat"))) {
    EXPECT_EQ(dir.readFile("user.dat"), "0123456789");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Win32Files, OpenOutcome,
    // Missing files and directories, directories, the read-only attribute and names in another
    // case are cases of every host, in files_test.cpp.
    // A hard link is written as on every host unless the run opened its file before.
    ::testing::Values(OpenCase{"hard link written", hardLink, "report.txt", output(),
                               PlatformError::None},
                      OpenCase{"hard link read", hardLink, "report.txt",
                               reading(AccessMode::ReadWrite), PlatformError::None},
                      // The read-only attribute set through the API itself.
                      OpenCase{"read-only attribute read-write", readOnlyFile, "user.dat",
                               reading(AccessMode::ReadWrite), PlatformError::AccessDenied},
                      OpenCase{"read-only attribute write-only", readOnlyFile, "user.dat",
                               reading(AccessMode::WriteOnly), PlatformError::AccessDenied},
                      OpenCase{"read-only attribute read-only", readOnlyFile, "user.dat",
                               reading(AccessMode::ReadOnly), PlatformError::None},
                      OpenCase{"read-only attribute written", readOnlyFile, "user.dat", output(),
                               PlatformError::AccessDenied}),
    testing::CaseName());

// Wine shows a host's symbolic link as the file it points to, so the opens know the files a
// run opened by their identity, whatever name reaches them later. The identities of every
// host are in files_test.cpp.
TEST_F(Win32Files, SymbolicLinkIsRefusedForWritingAndReadsItsFile) {
  dir.writeFile("user.dat", "0123456789");
  // Wine's CreateSymbolicLinkW reports success and makes nothing.
  if (!::CreateSymbolicLinkW(widePath(dir.pathOf("report.txt")).c_str(), L"user.dat",
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
      !dir.exists("report.txt")) {
    GTEST_SKIP() << "no symbolic link can be made here (error " << ::GetLastError() << ")";
  }
  const FileIdentity user = identityOf(dir.pathOf("user.dat"));
  EXPECT_EQ(outcomeOf(platform, dir.pathOf("report.txt"), output()), PlatformError::AccessDenied);
  EXPECT_EQ(platform.createFile(dir.pathOf("report.txt")).error, PlatformError::AccessDenied);
  EXPECT_EQ(identityOf(dir.pathOf("report.txt")), user);
  EXPECT_EQ(dir.readFile("user.dat"), "0123456789");
}

// The refusal of a file the run opened before is decided on a look at the file, before any
// access to it is asked: beside a reader that lets nobody write, the refusal is still the
// run's own, where an open for writing would have met the reader's sharing violation.
TEST_F(Win32Files, FileOpenedBeforeIsRefusedBeforeAnyAccessIsAsked) {
  hardLink(dir);
  const std::vector<FileIdentity> opened{identityOf(dir.pathOf("user.dat"))};
  const HeldFile reader(dir.pathOf("user.dat"), GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(reader.held());
  for (const char* name : {"report.txt", "user.dat", "USER.DAT"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(outcomeOf(platform, dir.pathOf(name), output(opened)), PlatformError::AccessDenied);
    // Without the run's earlier open, the reader's hold refuses the writer.
    EXPECT_EQ(outcomeOf(platform, dir.pathOf(name), output()), PlatformError::SharingViolation);
    // A file only read again is no output that could land on it.
    EXPECT_EQ(outcomeOf(platform, dir.pathOf(name), reading(AccessMode::ReadWrite, opened)),
              PlatformError::None);
  }
  // Another file, and a device, which holds no data to lose, are written.
  dir.writeFile("other.txt", "other");
  EXPECT_EQ(outcomeOf(platform, dir.pathOf("other.txt"), output(opened)), PlatformError::None);
  const std::vector<FileIdentity> withDevice{opened[0], identityOf("NUL")};
  EXPECT_EQ(outcomeOf(platform, "NUL", output(withDevice)), PlatformError::None);
  EXPECT_EQ(dir.readFile("user.dat"), "0123456789");
}

// A file that is only read is opened for reading alone at its read-write step, so a program
// that lets nobody write its file can still open it beside the run; the write-only step,
// reached only for a file that refused reading, asks for writing.
TEST_F(Win32Files, FileOnlyReadTakesNoAccessForWriting) {
  plainFile(dir);
  auto user = platform.openFile(dir.pathOf("user.dat"), reading(AccessMode::ReadWrite));
  ASSERT_EQ(user.error, PlatformError::None);
  EXPECT_TRUE(HeldFile(dir.pathOf("user.dat"), GENERIC_READ, FILE_SHARE_READ).held());
  const WriteResult written = user.value->write(bytesOf("x"));
  EXPECT_EQ(written.written, 0u);
  EXPECT_EQ(written.error, PlatformError::AccessDenied);
  std::vector<std::uint8_t> bytes(4);
  EXPECT_EQ(user.value->readAt(3, bytes).value, 4u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "3456");
  EXPECT_EQ(user.value->close(), PlatformError::None);

  const HeldFile reader(dir.pathOf("user.dat"), GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(reader.held());
  EXPECT_EQ(outcomeOf(platform, dir.pathOf("user.dat"), reading(AccessMode::ReadWrite)),
            PlatformError::None);
  EXPECT_EQ(outcomeOf(platform, dir.pathOf("user.dat"), reading(AccessMode::WriteOnly)),
            PlatformError::SharingViolation);
  EXPECT_EQ(dir.readFile("user.dat"), "0123456789");
}

// A file object that goes without its close takes its handle with it: the report it held is
// free for the next writer, and the process holds no handle more than before.
TEST_F(Win32Files, FileThatGoesUnclosedLetsItsHandleGo) {
  dir.writeFile("AGESTATS.TXT", "old");
  DWORD before = 0;
  ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &before));
  {
    auto held = platform.openFile(dir.pathOf("AGESTATS.TXT"), output());
    ASSERT_EQ(held.error, PlatformError::None);
    EXPECT_EQ(outcomeOf(platform, dir.pathOf("AGESTATS.TXT"), output()),
              PlatformError::SharingViolation);
  }
  DWORD after = 0;
  ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &after));
  EXPECT_EQ(after, before);
  EXPECT_EQ(outcomeOf(platform, dir.pathOf("AGESTATS.TXT"), output()), PlatformError::None);
}

// A device is opened with the access asked: it holds nothing that a handle for writing could
// change.
TEST_F(Win32Files, DeviceOnlyReadIsOpenedWithTheAccessAsked) {
  auto device = platform.openFile("NUL", reading(AccessMode::ReadWrite));
  ASSERT_EQ(device.error, PlatformError::None);
  EXPECT_FALSE(device.value->identity().regularFile);
  EXPECT_EQ(device.value->write(bytesOf("taken")).written, 5u);
  EXPECT_EQ(device.value->close(), PlatformError::None);
}

struct ShareCase {
  std::string name;
  DWORD heldAccess;
  DWORD heldSharing;
  OpenIntent intent;
  PlatformError expected;
};

class ShareMode : public ::testing::TestWithParam<ShareCase> {};

// The platform's open asks for DOS's default sharing: others may read what it holds, and it
// shares only reading itself.
TEST_P(ShareMode, OpenBesideAnotherProgramsHandle) {
  const ShareCase& c = GetParam();
  const ScratchDirectory dir;
  dir.writeFile("AGESTATS.TXT", "old");
  {
    const HeldFile held(dir.pathOf("AGESTATS.TXT"), c.heldAccess, c.heldSharing);
    ASSERT_TRUE(held.held());
    HostPlatform platform;
    EXPECT_EQ(outcomeOf(platform, dir.pathOf("agestats.txt"), c.intent), c.expected);
  }
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), "old");
}

INSTANTIATE_TEST_SUITE_P(
    Win32Files, ShareMode,
    ::testing::Values(
        // Another run of this program holds its report.
        ShareCase{"writer sharing reading, written", GENERIC_WRITE, FILE_SHARE_READ, output(),
                  PlatformError::SharingViolation},
        ShareCase{"writer sharing reading, read", GENERIC_WRITE, FILE_SHARE_READ,
                  reading(AccessMode::ReadOnly), PlatformError::SharingViolation},
        ShareCase{"writer sharing reading, read at the read-write step", GENERIC_WRITE,
                  FILE_SHARE_READ, reading(AccessMode::ReadWrite), PlatformError::SharingViolation},
        // A program that shows the file while it may change, such as `type`.
        ShareCase{"reader sharing all, written", GENERIC_READ, shareAll, output(),
                  PlatformError::None},
        ShareCase{"reader sharing all, read at the read-write step", GENERIC_READ, shareAll,
                  reading(AccessMode::ReadWrite), PlatformError::None},
        ShareCase{"reader sharing reading, written", GENERIC_READ, FILE_SHARE_READ, output(),
                  PlatformError::SharingViolation},
        ShareCase{"reader sharing reading, read", GENERIC_READ, FILE_SHARE_READ,
                  reading(AccessMode::ReadOnly), PlatformError::None},
        ShareCase{"exclusive, read", GENERIC_READ, 0, reading(AccessMode::ReadOnly),
                  PlatformError::SharingViolation}),
    testing::CaseName());

TEST_F(Win32Files, HeldReportRefusesASecondWriterUnderAnySpelling) {
  auto first = platform.createFile(dir.pathOf("AGESTATS.TXT"));
  ASSERT_EQ(first.error, PlatformError::None);
  EXPECT_EQ(platform.createFile(dir.pathOf("agestats.txt")).error, PlatformError::SharingViolation);
  EXPECT_EQ(outcomeOf(platform, dir.pathOf("AgeStats.Txt"), output()),
            PlatformError::SharingViolation);
  // Another program may still read it.
  const HeldFile reader(dir.pathOf("AGESTATS.TXT"), GENERIC_READ, shareAll);
  EXPECT_TRUE(reader.held());
  EXPECT_EQ(first.value->close(), PlatformError::None);
}

// The full paths of every host are in files_test.cpp.
TEST_F(Win32Files, NameFromTheRootTakesTheCurrentDrive) {
  const auto drive = std::filesystem::current_path().root_name().string();
  EXPECT_EQ(platform.fullPath("/data/./u.dat").value, drive + "\\data\\u.dat");
  EXPECT_EQ(platform.fullPath("/").value, drive + "\\");
}

// Past the longest name the Win32 API takes, whether the name itself or the current directory
// makes it so; Wine would give a full path that no call could open.
TEST_F(Win32Files, FullPathPastTheLongestNameTheApiTakesIsTooLong) {
  EXPECT_EQ(platform.fullPath(std::string(32768, 'n')).error, PlatformError::NameTooLong);
  EXPECT_EQ(platform.fullPath("C:\\" + std::string(32765, 'n')).error, PlatformError::NameTooLong);
  const auto longest = platform.fullPath("C:\\" + std::string(32764, 'n'));
  EXPECT_EQ(longest.error, PlatformError::None);
  EXPECT_EQ(longest.value.size(), 32767u);
  const auto drive = std::filesystem::current_path().root_name().string();
  EXPECT_EQ(platform.fullPath(std::string(32767 - drive.size(), 'n')).error,
            PlatformError::NameTooLong);
}

}  // namespace
}  // namespace korvante
