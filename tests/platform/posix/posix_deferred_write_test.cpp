// The random-access open on a POSIX host: it reads without write access until a first write or
// cut asks for it, and ends as a read-write open would have.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host_files.h"
#include "platform/posix/posix_platform.h"
#include "support/file_faults.h"

namespace korvante {
namespace {

using testing::bytesOf;

// Opens scratch files through the platform and asks the kernel, with fcntl, which access mode the
// handle has at that moment. The tests open for ReadWrite, then read, write or cut, and compare
// the mode before and after. They use the same handle number throughout, so a change of access
// must happen under the number first given out. Devices and fifos take a separate path and have
// O_RDWR from the start. The last test runs its opens as another user and compares a text report.
int accessOf(FileHandle handle) {
  return ::fcntl(handle, F_GETFL) & O_ACCMODE;
}

class DeferredWriteTest : public testing::HostFiles {
 protected:
  // Runs even when an ASSERT has ended the test early. If taking write access left a second
  // descriptor open beside the handle, the count would differ here.
  void TearDown() override { EXPECT_EQ(testing::openHandleCount(), handlesBefore); }
};

TEST_F(DeferredWriteTest, ReadsWithoutWriteAccessUntilTheFirstWrite) {
  dir.writeFile("data", "abcdef");
  const auto opened = platform.openFile(at("data"), AccessMode::ReadWrite);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(accessOf(opened.value), O_RDONLY);
  // Asking for 16 bytes from offset 2 of a six-byte file gives the four that are there, not an
  // error.
  EXPECT_EQ(readAll(opened.value, 2, 16), "cdef");
  EXPECT_EQ(platform.fileLength(opened.value).value, 6U);
  EXPECT_EQ(accessOf(opened.value), O_RDONLY);
  // The write goes where the handle stands, the start: reads do not move it.
  const auto first = platform.write(opened.value, bytesOf("XY"));
  EXPECT_EQ(first.written, 2U);
  EXPECT_EQ(first.error, PlatformError::None);
  EXPECT_EQ(accessOf(opened.value), O_RDWR);
  // The close-on-exec flag belongs to the descriptor, and dup2 does not carry it over, so a handle
  // that changed its access has to have the flag set again.
  EXPECT_EQ(::fcntl(opened.value, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  // The second write goes on at offset 2: XY replaced "ab", Z replaces "c", and "def" stays.
  const auto second = platform.write(opened.value, bytesOf("Z"));
  EXPECT_EQ(second.written, 1U);
  EXPECT_EQ(readAll(opened.value, 0, 16), "XYZdef");
  EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None);
  EXPECT_EQ(dir.readFile("data"), "XYZdef");
}

TEST_F(DeferredWriteTest, FirstCutTakesWriteAccessToo) {
  dir.writeFile("data", "abc");
  const auto opened = platform.openFile(at("data"), AccessMode::ReadWrite);
  ASSERT_TRUE(opened.ok());
  // A fresh handle stands at offset 0, so the cut removes all three bytes.
  EXPECT_EQ(platform.truncateHere(opened.value), PlatformError::None);
  EXPECT_EQ(accessOf(opened.value), O_RDWR);
  EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None);
  EXPECT_EQ(dir.readFile("data"), "");
}

// The write access is taken on the file the handle reads, whatever became of its name.
TEST_F(DeferredWriteTest, FirstWriteReachesTheFileThatWasOpened) {
  dir.writeFile("data", "abc");
  const auto opened = platform.openFile(at("data"), AccessMode::ReadWrite);
  ASSERT_TRUE(opened.ok());
  // The name "data" now goes to a different file. Taking write access by opening the path again
  // would put the X into "new" instead of making "abc" into "Xbc".
  ASSERT_EQ(std::rename(at("data").c_str(), at("moved").c_str()), 0);
  dir.writeFile("data", "new");
  EXPECT_EQ(platform.write(opened.value, bytesOf("X")).written, 1U);
  EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None);
  EXPECT_EQ(dir.readFile("moved"), "Xbc");
  EXPECT_EQ(dir.readFile("data"), "new");
}

TEST_F(DeferredWriteTest, DevicesAndFifosKeepTheirReadWriteOpen) {
  // On Linux a blocking read-only open of a fifo waits for a writer, while a read-write open
  // returns at once.
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0644), 0);
  for (const std::string& name : {std::string("/dev/null"), at("fifo")}) {
    SCOPED_TRACE(name);
    const auto opened = platform.openFile(name, AccessMode::ReadWrite);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(accessOf(opened.value), O_RDWR);
    EXPECT_EQ(platform.closeFile(opened.value), PlatformError::None);
  }
}

// The open is refused where a read-write open would be, though it asks only for reading.
TEST_F(DeferredWriteTest, RefusedWhereWritingIsRefused) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root, to give user 65534 a file of another user's to read";
  }
  dir.writeFile("others", "o");
  dir.writeFile("shared", "s");
  ASSERT_EQ(::chmod(at("others").c_str(), 0644), 0);
  ASSERT_EQ(::chmod(at("shared").c_str(), 0666), 0);
  const std::string othersPath = "others";
  const std::string sharedPath = "shared";
  const auto child = testing::runUnprivileged(dir.path(), [&] {
    PosixPlatform run;
    std::string report;
    // The names are relative, so they are found only with the scratch directory as the child's
    // current directory.
    for (const std::string& path : {othersPath, sharedPath}) {
      const auto opened = run.openFile(path, AccessMode::ReadWrite);
      // A refused open adds just its error number and ";", while a granted one also adds the
      // access its handle has.
      report += std::to_string(static_cast<int>(opened.error));
      if (opened.ok()) {
        report += accessOf(opened.value) == O_RDONLY ? " reading" : " writing";
        run.closeFile(opened.value);
      }
      report += ";";
    }
    return ::write(STDOUT_FILENO, report.data(), report.size()) < 0 ? 1 : 0;
  });
  if (const std::string why = testing::whyNotRunUnprivileged(child); !why.empty()) {
    GTEST_SKIP() << why;
  }
  ASSERT_EQ(child.exitCode, 0);
  EXPECT_EQ(child.output, std::to_string(static_cast<int>(PlatformError::AccessDenied)) + ";" +
                              std::to_string(static_cast<int>(PlatformError::None)) + " reading;");
}

}  // namespace
}  // namespace korvante
