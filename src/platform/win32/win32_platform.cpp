// The Windows host's platform: the date, the environment and the error mode.
#include "platform/win32/win32_platform.h"

#include <windows.h>

#include "platform/ascii_case.h"
#include "platform/win32/win32_names.h"

namespace korvante {
namespace {

// Windows finds a variable under its name in any case, and DOS's SET wrote every name in
// capitals: the program, which looks for its variable in capitals, finds it as set either way.
std::string withNameInCapitals(std::string entry) {
  for (char& c : entry) {
    if (c == '=') break;
    c = asciiUpperCase(c);
  }
  return entry;
}

}  // namespace

// The run-time reports a drive that is not ready or a write-protected disk itself, as DOS's
// critical-error handler did, so Windows must not ask the user with a message box instead.
Win32Platform::Win32Platform()
    : savedErrorMode_(::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX)) {}

Win32Platform::~Win32Platform() {
  breakHandlingBack();
  ::SetErrorMode(savedErrorMode_);
}

LocalDate Win32Platform::localDate() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay};
}

std::vector<std::string> Win32Platform::environment() {
  std::vector<std::string> entries;
  wchar_t* const block = ::GetEnvironmentStringsW();
  if (block == nullptr) return entries;
  for (const wchar_t* entry = block; *entry != L'\0';) {
    const std::wstring_view text(entry);
    // Entries such as "=C:=C:\DATA" hold the current directory of each drive for cmd.exe;
    // they were never part of a DOS environment.
    if (text.front() != L'=') entries.push_back(withNameInCapitals(oemText(text)));
    entry += text.size() + 1;
  }
  ::FreeEnvironmentStringsW(block);
  return entries;
}

}  // namespace korvante
