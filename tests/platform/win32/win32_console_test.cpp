// The Win32 platform's standard output, console detection and divide trap.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <string>

#include "platform/host_platform.h"
#include "runtime/run_time.h"
#include "runtime/start_up.h"
#include "support/raised_error.h"
#include "support/scratch_directory.h"

namespace korvante {
namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Puts `handle` in place of a standard handle while it lives.
class StandardHandle {
 public:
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
  const std::string bytes("\r\nline\n\xDC\x1A\0end\r\n", 16);
  {
    const StandardHandle output(STD_OUTPUT_HANDLE, file);
    HostPlatform platform;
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
    HostPlatform platform;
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
    HostPlatform platform;
    EXPECT_FALSE(platform.standardInputIsConsole());
    platform.flushAndReadKey();
    // Nothing of the file was taken as a key.
    LARGE_INTEGER position{};
    EXPECT_TRUE(::SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT));
    EXPECT_EQ(position.QuadPart, 0);
  }
  ::CloseHandle(file);
}

// The console's input buffer of this process as the key wait's standard input: the console
// the process has, else a new one. Under Wine only a terminal gives a working console, so
// CTest runs these tests once more on one (the WindowsConsole test); elsewhere they skip.
class ConsoleInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // The run on a terminal is there for these tests: they must not skip in it.
    const bool required = std::getenv("KORVANTE_REQUIRE_CONSOLE") != nullptr;
    if (!openConsoleInput()) {
      ::FreeConsole();
      madeConsole = ::AllocConsole() != 0;
      if (!openConsoleInput()) {
        ASSERT_FALSE(required) << "no working console on the terminal";
        GTEST_SKIP() << "no working console here (under Wine: no terminal); the key wait and "
                        "the break keys are not tested in this run";
      }
    }
    savedInput = ::GetStdHandle(STD_INPUT_HANDLE);
    ::SetStdHandle(STD_INPUT_HANDLE, input);
  }

  bool openConsoleInput() {
    if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);
    input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD current = 0;
    return input != INVALID_HANDLE_VALUE && ::GetConsoleMode(input, &current) != 0;
  }

  void TearDown() override {
    if (savedInput != nullptr) ::SetStdHandle(STD_INPUT_HANDLE, savedInput);
    if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);
    if (madeConsole) ::FreeConsole();
  }

  void type(WORD virtualKey, wchar_t character, DWORD controls = 0) {
    INPUT_RECORD events[2]{};
    for (int i = 0; i < 2; ++i) {
      events[i].EventType = KEY_EVENT;
      KEY_EVENT_RECORD& key = events[i].Event.KeyEvent;
      key.bKeyDown = i == 0 ? TRUE : FALSE;
      key.wRepeatCount = 1;
      key.wVirtualKeyCode = virtualKey;
      key.uChar.UnicodeChar = character;
      key.dwControlKeyState = controls;
    }
    DWORD written = 0;
    ASSERT_TRUE(::WriteConsoleInputW(input, events, 2, &written));
    ASSERT_EQ(written, 2u);
  }

  DWORD mode() const {
    DWORD current = 0;
    ::GetConsoleMode(input, &current);
    return current;
  }

  bool madeConsole = false;
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE savedInput = nullptr;
};

// Keys typed before the wait are dropped; the wait ends at the next key, Control-C included,
// and the console's mode is as it was.
TEST_F(ConsoleInput, WaitDropsTypedAheadKeysAndEndsAtTheNextEvenControlC) {
  HostPlatform platform;
  EXPECT_TRUE(platform.standardInputIsConsole());
  const DWORD before = mode();
  struct Key {
    WORD virtualKey;
    wchar_t character;
    DWORD controls;
  };
  for (const Key key : {Key{'A', L'a', 0}, Key{'C', L'\x03', LEFT_CTRL_PRESSED}}) {
    type('X', L'x');
    type(VK_RETURN, L'\r');
    platform.breakHandlingOff();
    auto waiting = std::async(std::launch::async, [&] { platform.flushAndReadKey(); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    // A shift key alone is no key.
    type(VK_SHIFT, L'\0', SHIFT_PRESSED);
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    type(key.virtualKey, key.character, key.controls);
    if (waiting.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the key did not end the wait";
      type('Z', L'z');
    }
    waiting.wait();
    platform.breakHandlingBack();
    EXPECT_EQ(mode(), before);
  }
}

// With break handling off a Control-C or Control-Break leaves the process running; the
// default handler would end it at once. Control-C typed with processed input on is a break
// event (Wine's console raises one only so); the generated events reach a console of this
// process alone (Windows' console raises them).
TEST_F(ConsoleInput, BreakEventsDoNotEndTheRunWhileBreakHandlingIsOff) {
  HostPlatform platform;
  const DWORD before = mode();
  platform.breakHandlingOff();
  ASSERT_TRUE(::SetConsoleMode(input, before | ENABLE_PROCESSED_INPUT));
  type('C', L'\x03', LEFT_CTRL_PRESSED);
  // The handlers run in a thread of their own; give it the time to end the process.
  ::Sleep(300);
  DWORD processes[2];
  const bool ownConsole = ::GetConsoleProcessList(processes, 2) == 1;
  bool generated = false;
  for (const DWORD event : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}}) {
    if (ownConsole && ::GenerateConsoleCtrlEvent(event, 0)) {
      generated = true;
      ::Sleep(300);
    }
  }
  ::FlushConsoleInputBuffer(input);
  ::SetConsoleMode(input, before);
  platform.breakHandlingBack();
  if (!generated) {
    std::cout << "note: no break event could be generated here, only the typed Control-C\n";
  }
}

volatile int divisor = 0;
volatile int dividend = 7;

int divideOnce() {
  return dividend / divisor;
}

TEST(Win32DivideTrap, IntegerDivideErrorsLandInTheTrapHandler) {
  HostPlatform platform;
  struct Case {
    int dividend;
    int divisor;
  };
  for (const Case c : {Case{7, 0}, Case{0, 0}, Case{INT_MIN, -1}}) {
    dividend = c.dividend;
    divisor = c.divisor;
    const int exitCode =
        platform.runTrappingDivide([] { return divideOnce() + 100; }, [] { return 200; });
    EXPECT_EQ(exitCode, 200) << c.dividend << " / " << c.divisor;
  }
  dividend = 42;
  divisor = 6;
  EXPECT_EQ(platform.runTrappingDivide([] { return divideOnce(); }, [] { return 200; }), 7);
}

// The whole way of a divide error in the program: the processor's trap, the vectored handler,
// the error end's report on standard output and exit code 0.
TEST(Win32DivideTrap, RunEndsWithTheDivisionByZeroReport) {
  const testing::ScratchDirectory dir;
  const HANDLE file = createFileFor(dir.pathOf("out.bin"), GENERIC_WRITE);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  constexpr CallSite divideSite{0x0042};
  int exitCode = -1;
  {
    const StandardHandle output(STD_OUTPUT_HANDLE, file);
    HostPlatform platform;
    exitCode = startUp(platform, [&](RunTime& rt) {
      const ServiceCall call(rt.callLocation, divideSite);
      dividend = 1;
      divisor = 0;
      static_cast<void>(divideOnce());
    });
  }
  ::CloseHandle(file);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(dir.readFile("out.bin"), testing::locatedReport("Division by zero", divideSite));
}

}  // namespace
}  // namespace korvante
