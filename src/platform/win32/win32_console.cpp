// Standard output, the console and the break keys on Windows.
#include <windows.h>

#include "platform/host_platform.h"
#include "platform/win32/win32_errors.h"

namespace korvante {
namespace {

HANDLE standardHandle(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

bool isConsole(DWORD which) {
  const HANDLE handle = standardHandle(which);
  DWORD mode = 0;
  return handle != nullptr && ::GetConsoleMode(handle, &mode) != 0;
}

// DOS's key read waited for a character or an extended key; a shift key alone is neither.
bool isKeyOfItsOwn(const KEY_EVENT_RECORD& key) {
  switch (key.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return false;
    default:
      return key.bKeyDown != 0;
  }
}

// With break handling off, Control-C and Control-Break are keys like any other; a closing
// console or a log-off still ends the process as usual.
BOOL WINAPI ignoreBreak(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

// Whether the handler above is set; console handlers belong to the process, not to a platform
// object.
bool breakHandlerSet = false;

}  // namespace

void HostPlatform::writeStandardOutput(std::span<const std::uint8_t> bytes) {
  // Raw bytes on the handle: no text mode adds a CR to the report's CR LF. A missing or
  // failing handle swallows the bytes, as standard output must never fail.
  const HANDLE output = standardHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr) return;
  // A console takes at most 64 KiB a call.
  static_cast<void>(writeAll(output, bytes, std::size_t{1} << 16));
}

bool HostPlatform::standardInputIsConsole() {
  return isConsole(STD_INPUT_HANDLE);
}

bool HostPlatform::standardOutputIsConsole() {
  return isConsole(STD_OUTPUT_HANDLE);
}

void HostPlatform::flushAndReadKey() {
  const HANDLE input = standardHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  if (input == nullptr || !::GetConsoleMode(input, &saved)) return;
  ::FlushConsoleInputBuffer(input);
  // Without processed input Control-C arrives as a key event instead of a break.
  const DWORD raw =
      saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
  if (::SetConsoleMode(input, raw)) {
    INPUT_RECORD event{};
    DWORD count = 0;
    while (::ReadConsoleInputW(input, &event, 1, &count) && count == 1) {
      if (event.EventType == KEY_EVENT && isKeyOfItsOwn(event.Event.KeyEvent)) break;
    }
  }
  ::SetConsoleMode(input, saved);
}

void HostPlatform::breakHandlingOff() {
  // Set once: each registration of a handler would need its own removal.
  if (!breakHandlerSet) breakHandlerSet = ::SetConsoleCtrlHandler(ignoreBreak, TRUE) != 0;
}

void HostPlatform::breakHandlingBack() {
  if (breakHandlerSet) ::SetConsoleCtrlHandler(ignoreBreak, FALSE);
  breakHandlerSet = false;
}

}  // namespace korvante
