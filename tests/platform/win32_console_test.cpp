// The Win32 platform's standard output, console detection and divide trap.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <filesystem>
#include <string>

#include "platform/win32/win32_platform.h"
#include "support/scratch_directory.h"

namespace korvante {
namespace {

// Checks Win32Platform against the process's own standard handles and a real integer divide. The
// output and input tests put a scratch file, or a missing or unwritable handle, in place of a
// standard handle and then look at the file to see which bytes moved. The divide test feeds
// operands through two globals and tells by the exit code which callback finished.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Puts `handle` in place of a standard handle while it lives.
class StandardHandle {
 public:
  // The old handle is read in the initializer list, before the body replaces it. The class owns
  // neither handle, so callers close theirs after this object has ended.
  StandardHandle(DWORD which, HANDLE handle) : which_(which), saved_(::GetStdHandle(which)) {
    ::SetStdHandle(which, handle);
  }
  ~StandardHandle() { ::SetStdHandle(which_, saved_); }
  StandardHandle(const StandardHandle&) = delete;
  StandardHandle& operator=(const StandardHandle&) = delete;

 private:
  DWORD which_;
  HANDLE saved_;
};

HANDLE createFileFor(const std::string& path, DWORD access) {
  return ::CreateFileW(std::filesystem::path(path).wstring().c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(Win32StandardOutput, BytesGoOutRawWithoutTextModeTranslation) {
  const testing::ScratchDirectory dir;
  const HANDLE file = createFileFor(dir.pathOf("out.bin"), GENERIC_WRITE);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The explicit length carries the string past its embedded zero: 15 bytes are spelled out and
  // the sixteenth is the literal's own terminator.
  const std::string bytes("\r\nline\n\xDC\x1A\0end\r\n", 16);
  {
    const StandardHandle output(STD_OUTPUT_HANDLE, file);
    Win32Platform platform;
    platform.writeStandardOutput(bytesOf(bytes));
    EXPECT_FALSE(platform.standardOutputIsConsole());
  }
  ::CloseHandle(file);
  EXPECT_EQ(dir.readFile("out.bin"), bytes);
}

TEST(Win32StandardOutput, MissingOrRefusingHandleSwallowsTheBytes) {
  const testing::ScratchDirectory dir;
  dir.writeFile("in.bin", "x");
  // A handle that cannot write: the write fails, and the platform carries on.
  const HANDLE readOnly = createFileFor(dir.pathOf("in.bin"), GENERIC_READ);
  ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
  for (const HANDLE handle : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, readOnly}) {
    const StandardHandle output(STD_OUTPUT_HANDLE, handle);
    Win32Platform platform;
    platform.writeStandardOutput(bytesOf("lost\r\n"));
    EXPECT_FALSE(platform.standardOutputIsConsole());
  }
  ::CloseHandle(readOnly);
  EXPECT_EQ(dir.readFile("in.bin"), "x");
}

TEST(Win32Console, KeyWaitReturnsAtOnceWithoutAConsole) {
  const testing::ScratchDirectory dir;
  dir.writeFile("keys.txt", "typed ahead");
  const HANDLE file = createFileFor(dir.pathOf("keys.txt"), GENERIC_READ);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  {
    const StandardHandle input(STD_INPUT_HANDLE, file);
    Win32Platform platform;
    EXPECT_FALSE(platform.standardInputIsConsole());
    platform.flushAndReadKey();
    // Nothing of the file was taken as a key.
    LARGE_INTEGER position{};
    // A move of zero from the current place only reports the position. The platform was given this
    // same handle, so a read through it would have shown here.
    EXPECT_TRUE(::SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT));
    EXPECT_EQ(position.QuadPart, 0);
  }
  ::CloseHandle(file);
}

// Volatile makes the division happen at run time with the values just stored, instead of being
// folded by the compiler.
volatile int divisor = 0;
volatile int dividend = 7;

int divideOnce() {
  return dividend / divisor;
}

TEST(Win32DivideTrap, IntegerDivideErrorsLandInTheTrapHandler) {
  Win32Platform platform;
  struct Case {
    int dividend;
    int divisor;
  };
  // INT_MIN / -1 has no zero divisor, but its quotient 2147483648 does not fit an int, and the
  // processor reports that as the same divide error.
  for (const Case c : {Case{7, 0}, Case{0, 0}, Case{INT_MIN, -1}}) {
    dividend = c.dividend;
    divisor = c.divisor;
    const int exitCode =
        platform.runTrappingDivide([] { return divideOnce() + 100; }, [] { return 200; });
    EXPECT_EQ(exitCode, 200) << c.dividend << " / " << c.divisor;
  }
  // After three traps the same platform still runs an ordinary divide to its end: 42 / 6 gives 7,
  // not the handler's 200.
  dividend = 42;
  divisor = 6;
  EXPECT_EQ(platform.runTrappingDivide([] { return divideOnce(); }, [] { return 200; }), 7);
}

}  // namespace
}  // namespace korvante
