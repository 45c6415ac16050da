// The Windows host's platform: what it switches for as long as it stands, the date and the
// environment.
#include <windows.h>

#include "platform/ascii_case.h"
#include "platform/host_platform.h"
#include "platform/win32/win32_names.h"

namespace korvante {
namespace {

// Windows finds a variable under its name in any case, and DOS's SET wrote every name in
// capitals: the program, which looks for its variable in capitals, finds it as set either way.
std::string nameInCapitals(std::string name) {
  for (char& c : name) c = asciiUpperCase(c);
  return name;
}

// The error mode belongs to the process, not to a platform object: the first platform standing
// sets it, and the last one gone puts it back as it was, with the break handling.
struct SavedErrorMode {
  int platformsStanding = 0;
  UINT former = 0;
};
SavedErrorMode savedErrorMode;

}  // namespace

// The run-time reports a drive that is not ready or a write-protected disk itself, as DOS's
// critical-error handler did, so Windows must not ask the user with a message box instead.
HostPlatform::HostPlatform() {
  if (savedErrorMode.platformsStanding++ > 0) return;
  savedErrorMode.former = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

HostPlatform::~HostPlatform() {
  if (--savedErrorMode.platformsStanding > 0) return;
  breakHandlingBack();
  ::SetErrorMode(savedErrorMode.former);
}

LocalDate HostPlatform::localDate() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay};
}

std::optional<std::string> HostPlatform::environmentValue(std::string_view name) {
  wchar_t* const block = ::GetEnvironmentStringsW();
  if (block == nullptr) return std::nullopt;
  std::optional<std::string> value;
  for (const wchar_t* entry = block; *entry != L'\0' && !value;) {
    const std::wstring_view text(entry);
    entry += text.size() + 1;
    // Entries such as "=C:=C:\DATA" hold the current directory of each drive for cmd.exe;
    // they were never part of a DOS environment.
    const auto equals = text.find(L'=');
    if (equals == 0 || equals == std::wstring_view::npos) continue;
    if (nameInCapitals(oemText(text.substr(0, equals))) == name) {
      value = oemText(text.substr(equals + 1));
    }
  }
  ::FreeEnvironmentStringsW(block);
  return value;
}

}  // namespace korvante
