// The POSIX file services on the real file system: which condition each real fault becomes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/posix/posix_platform.h"
#include "support/file_faults.h"
#include "support/scratch_directory.h"
#include "support/tmpfs_mount.h"

namespace korvante {
namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class PosixFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { descriptorsBefore = testing::openDescriptorCount(); }

  std::string at(std::string_view name) const { return dir.pathOf(name); }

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
  const Case cases[] = {
      {at("missing.dat"), PlatformError::FileNotFound},
      {at("none/missing.dat"), PlatformError::PathNotFound},
      {at("none/deeper/missing.dat"), PlatformError::PathNotFound},
      {at("plain/missing.dat"), PlatformError::PathNotFound},
      {"/missing-korvante-file", PlatformError::FileNotFound},
      {at(std::string(300, 'n')), PlatformError::PathNotFound},
  };
  for (const Case& c : cases) {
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
  ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
  EXPECT_EQ(current.value, buffer);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  const auto inHere = platform.openFile("missing.dat", AccessMode::ReadOnly);
  const auto below = platform.openFile("none/missing.dat", AccessMode::ReadOnly);
  const auto directory = platform.currentDirectory();
  ASSERT_EQ(::chdir(buffer), 0);
  EXPECT_EQ(inHere.error, PlatformError::FileNotFound);
  EXPECT_EQ(below.error, PlatformError::PathNotFound);
  char resolved[4096];
  ASSERT_NE(::realpath(dir.path().c_str(), resolved), nullptr);
  EXPECT_EQ(directory.value, resolved);
}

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
  EXPECT_EQ(readAll(opened.value, 7, 4), "789");
  EXPECT_EQ(readAll(opened.value, 2, 3), "234");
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
  EXPECT_EQ(platform.truncateHere(opened.value), PlatformError::None);
  EXPECT_EQ(dir.readFile("report"), "");
  const auto first = platform.write(opened.value, bytesOf("new"));
  EXPECT_EQ(first.written, 3U);
  EXPECT_EQ(first.error, PlatformError::None);
  // Asking for the length leaves the position where it was.
  EXPECT_EQ(platform.fileLength(opened.value).value, 3U);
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
  EXPECT_EQ(written.error, PlatformError::Other);
  EXPECT_EQ(platform.closeFile(readOnly.value), PlatformError::None);
  EXPECT_EQ(dir.readFile("data"), "abc");
}

TEST_F(PosixFilesTest, NoFreeDescriptorIsNoFreeHandle) {
  dir.writeFile("data", "abc");
  PlatformError opening{}, creating{};
  {
    const testing::NoFreeDescriptors noneLeft;
    opening = platform.openFile(at("data"), AccessMode::ReadOnly).error;
    creating = platform.createFile(at("new")).error;
  }
  EXPECT_EQ(opening, PlatformError::NoFreeHandle);
  EXPECT_EQ(creating, PlatformError::NoFreeHandle);
  EXPECT_FALSE(dir.exists("new"));
}

TEST_F(PosixFilesTest, PermissionBitsAreAccessDenied) {
  dir.writeFile("readonly", "r");
  ASSERT_EQ(::chmod(at("readonly").c_str(), 0444), 0);
  ASSERT_EQ(::mkdir(at("locked").c_str(), 0555), 0);
  const std::string readonlyPath = at("readonly");
  const std::string lockedPath = at("locked/new");
  const auto child = testing::runUnprivileged([&] {
    PosixPlatform childPlatform;
    const PlatformError conditions[] = {
        childPlatform.openFile(readonlyPath, AccessMode::ReadWrite).error,
        childPlatform.openFile(readonlyPath, AccessMode::WriteOnly).error,
        childPlatform.createFile(lockedPath).error,
    };
    std::string report;
    for (const PlatformError condition : conditions) {
      report += std::to_string(static_cast<int>(condition)) + " ";
    }
    const auto readable = childPlatform.openFile(readonlyPath, AccessMode::ReadOnly);
    report += readable.ok() ? "readable" : "unreadable";
    if (readable.ok()) childPlatform.closeFile(readable.value);
    return ::write(STDOUT_FILENO, report.data(), report.size()) < 0 ? 1 : 0;
  });
  if (child.exitCode == testing::cannotDropPrivileges) {
    GTEST_SKIP() << "cannot switch to user 65534 to make permission bits count";
  }
  ASSERT_EQ(child.exitCode, 0);
  const std::string denied = std::to_string(static_cast<int>(PlatformError::AccessDenied));
  EXPECT_EQ(child.output, denied + " " + denied + " " + denied + " readable");
  EXPECT_FALSE(dir.exists("locked/new"));
}

class PosixTmpfsTest : public PosixFilesTest {
 protected:
  void SetUp() override {
    PosixFilesTest::SetUp();
    ASSERT_EQ(::mkdir(at("mnt").c_str(), 0755), 0);
    mount = std::make_unique<testing::TmpfsMount>(at("mnt"), "size=64k");
    if (!mount->mounted()) GTEST_SKIP() << mount->whyNot();
  }
  void TearDown() override { mount.reset(); }

  std::unique_ptr<testing::TmpfsMount> mount;
};

TEST_F(PosixTmpfsTest, FullDiskTakesPartOfAWriteAndSaysWhy) {
  const auto created = platform.createFile(at("mnt/big"));
  ASSERT_TRUE(created.ok());
  const std::string bytes(100'000, 'b');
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
  if (!mount->remountReadOnly()) GTEST_SKIP() << mount->whyNot();
  EXPECT_EQ(platform.openFile(at("mnt/data"), AccessMode::ReadWrite).error,
            PlatformError::WriteProtected);
  EXPECT_EQ(platform.openFile(at("mnt/data"), AccessMode::WriteOnly).error,
            PlatformError::WriteProtected);
  EXPECT_EQ(platform.createFile(at("mnt/new")).error, PlatformError::WriteProtected);
  const auto readable = platform.openFile(at("mnt/data"), AccessMode::ReadOnly);
  ASSERT_TRUE(readable.ok());
  EXPECT_EQ(readAll(readable.value, 0, 10), "abc");
  EXPECT_EQ(platform.closeFile(readable.value), PlatformError::None);
  EXPECT_EQ(testing::openDescriptorCount(), descriptorsBefore);
}

}  // namespace
}  // namespace korvante
