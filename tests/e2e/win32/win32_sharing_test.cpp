// korvante.exe beside other programs on Windows: files held open under share modes, the
// read-only attribute, links and names in any case.
#include <gtest/gtest.h>
#include <windows.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/call_sites.h"
#include "support/case_name.h"
#include "support/raised_error.h"
#include "support/run_binary.h"
#include "support/scratch_directory.h"
#include "tools/user_file_list.h"

namespace korvante {
namespace {

using testing::locatedReport;
using testing::ScratchDirectory;

std::wstring widePath(const std::string& path) {
  return std::filesystem::path(path).wstring();
}

std::string userFile() {
  std::tm today{};
  const std::time_t now = std::time(nullptr);
  gmtime_s(&today, &now);
  const auto bytes = tools::userFileBytes(
      {{"forty", static_cast<std::int16_t>(today.tm_year + 1900 - 40), 1, 1, 1},
       {"twelve", static_cast<std::int16_t>(today.tm_year + 1900 - 12), 1, 1, 1}});
  return {bytes.begin(), bytes.end()};
}

testing::RunResult runIn(const ScratchDirectory& dir) {
  testing::RunOptions options;
  options.directory = dir.path();
  options.environment = {{"NO87", std::nullopt}};
  return testing::runBinary(options);
}

// The report of a run on `users` in a directory of its own, with nothing in its way.
std::string undisturbedReport(const std::string& users) {
  const ScratchDirectory reference;
  reference.writeFile("userfile.dat", users);
  EXPECT_EQ(runIn(reference).standardOutput, "");
  return reference.readFile("AGESTATS.TXT");
}

// A file that another program holds open while korvante runs.
struct Held {
  std::string name;
  DWORD access = 0;
  DWORD sharing = 0;
};

struct RefusalCase {
  std::string name;
  std::function<void(const ScratchDirectory&)> prepare;
  std::vector<Held> held;
  std::string text;  // the error report's text
  CallSite site;
};

void readOnlyReport(const ScratchDirectory& dir) {
  ASSERT_TRUE(
      ::SetFileAttributesW(widePath(dir.pathOf("AGESTATS.TXT")).c_str(), FILE_ATTRIBUTE_READONLY));
}

void reportLinkedToTheUserFile(const ScratchDirectory& dir) {
  std::filesystem::remove(dir.pathOf("AGESTATS.TXT"));
  ASSERT_TRUE(::CreateHardLinkW(widePath(dir.pathOf("AGESTATS.TXT")).c_str(),
                                widePath(dir.pathOf("userfile.dat")).c_str(), nullptr));
}

// A symbolic link: an NTFS reparse point on Windows (creating one may need a privilege), a
// host symbolic link that Wine follows unseen.
void reportSymbolicLinkToTheUserFile(const ScratchDirectory& dir) {
  std::filesystem::remove(dir.pathOf("AGESTATS.TXT"));
  // Wine's CreateSymbolicLinkW reports success and makes nothing: see host_symlink_check.sh.
  if (!::CreateSymbolicLinkW(widePath(dir.pathOf("AGESTATS.TXT")).c_str(), L"userfile.dat",
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
      !dir.exists("AGESTATS.TXT")) {
    GTEST_SKIP() << "no symbolic link can be made here (error " << ::GetLastError() << ")";
  }
}

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

// Each refusal ends the run with its report and leaves both files as they were.
TEST_P(Refusal, EndsWithItsReportAndChangesNoFile) {
  const RefusalCase& c = GetParam();
  const ScratchDirectory dir;
  const std::string users = userFile();
  dir.writeFile("userfile.dat", users);
  dir.writeFile("AGESTATS.TXT", "old report\r\n");
  c.prepare(dir);
  if (IsSkipped()) return;
  const std::string reportBefore = dir.readFile("AGESTATS.TXT");
  std::vector<HANDLE> handles;
  for (const Held& held : c.held) {
    handles.push_back(::CreateFileW(widePath(dir.pathOf(held.name)).c_str(), held.access,
                                    held.sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
    ASSERT_NE(handles.back(), INVALID_HANDLE_VALUE) << held.name;
  }
  const testing::RunResult result = runIn(dir);
  for (const HANDLE handle : handles) ::CloseHandle(handle);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, locatedReport(c.text, c.site));
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(dir.readFile("userfile.dat"), users);
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), reportBefore);
}

void nothing(const ScratchDirectory&) {}

INSTANTIATE_TEST_SUITE_P(
    Win32, Refusal,
    ::testing::Values(
        // A first run writing its report holds it so; the second run finds it open.
        RefusalCase{"report held by another run",
                    nothing,
                    {{"AGESTATS.TXT", GENERIC_WRITE, FILE_SHARE_READ}},
                    "Permission denied",
                    sites::openReportFile},
        // A program that holds the report and lets nobody write it, or nobody open it at all.
        RefusalCase{"report read by a program sharing only reading",
                    nothing,
                    {{"AGESTATS.TXT", GENERIC_READ, FILE_SHARE_READ}},
                    "Permission denied",
                    sites::openReportFile},
        RefusalCase{"report held exclusively",
                    nothing,
                    {{"AGESTATS.TXT", GENERIC_READ, 0}},
                    "Permission denied",
                    sites::openReportFile},
        RefusalCase{"user file held exclusively",
                    nothing,
                    {{"userfile.dat", GENERIC_READ | GENERIC_WRITE, 0}},
                    "Permission denied",
                    sites::openUserFile},
        RefusalCase{"user file held by a writer sharing reading",
                    nothing,
                    {{"userfile.dat", GENERIC_WRITE, FILE_SHARE_READ}},
                    "Permission denied",
                    sites::openUserFile},
        RefusalCase{"read-only report",
                    readOnlyReport,
                    {},
                    "Path/File access error",
                    sites::openReportFile},
        RefusalCase{"report is a hard link of the user file",
                    reportLinkedToTheUserFile,
                    {},
                    "Path/File access error",
                    sites::openReportFile},
        // The refusal is decided on the file before any access to it is asked, so a reader
        // that lets nobody write the user file does not turn it into a sharing violation.
        RefusalCase{"report is a hard link of the user file that a reader holds",
                    reportLinkedToTheUserFile,
                    {{"userfile.dat", GENERIC_READ, FILE_SHARE_READ}},
                    "Path/File access error",
                    sites::openReportFile},
        RefusalCase{"report is a symbolic link to the user file",
                    reportSymbolicLinkToTheUserFile,
                    {},
                    "Path/File access error",
                    sites::openReportFile}),
    testing::CaseName());

// A file that another program reads while korvante runs, as DOS's default sharing allows.
struct ReaderCase {
  std::string name;
  std::string held;  // the file the reader holds
  DWORD sharing = 0;
};

class BesideAReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(BesideAReader, RunIsUndisturbed) {
  const ReaderCase& c = GetParam();
  const std::string users = userFile();
  const std::string expected = undisturbedReport(users);
  const ScratchDirectory dir;
  dir.writeFile("userfile.dat", users);
  dir.writeFile("AGESTATS.TXT", std::string(1000, 'x'));
  const HANDLE reader = ::CreateFileW(widePath(dir.pathOf(c.held)).c_str(), GENERIC_READ, c.sharing,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  const testing::RunResult result = runIn(dir);
  ::CloseHandle(reader);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(dir.readFile("AGESTATS.TXT"), expected);
  EXPECT_EQ(dir.readFile("userfile.dat"), users);
}

INSTANTIATE_TEST_SUITE_P(
    Win32Run, BesideAReader,
    ::testing::Values(
        // As `type` or an editor that rereads the file holds it: reading, sharing everything.
        ReaderCase{"report shown while it may change", "AGESTATS.TXT",
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
        // Other readers only: the random-access open falls back to reading only.
        ReaderCase{"user file read sharing only reading", "userfile.dat", FILE_SHARE_READ}),
    testing::CaseName());

TEST(Win32Run, NamesInAnyCaseAreTheProgramsFilesAndKeepTheirSpelling) {
  const std::string users = userFile();
  const std::string expected = undisturbedReport(users);
  const ScratchDirectory dir;
  dir.writeFile("USERFILE.DAT", users);
  dir.writeFile("AgeStats.txt", "old");
  const testing::RunResult result = runIn(dir);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(dir.readFile("AgeStats.txt"), expected);
  EXPECT_EQ(dir.readFile("USERFILE.DAT"), users);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"AgeStats.txt", "USERFILE.DAT"}));
}

}  // namespace
}  // namespace korvante
