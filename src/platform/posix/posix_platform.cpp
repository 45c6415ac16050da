// The POSIX host's platform: what it switches for as long as it stands, the date and the
// environment.
#include <signal.h>

#include <array>
#include <cstddef>
#include <ctime>

#include "platform/host_platform.h"
#include "platform/posix/posix_console.h"

extern char** environ;

namespace korvante {

namespace {

// The signals that the platform ignores for as long as it stands, with the actions they had.
// Signal actions belong to the process, not to a platform object: the first platform standing
// ignores them and the last one gone puts them back.
// - SIGXFSZ: a write beyond the file size limit comes back as a short write ("Disk full"),
//   as on a full disk.
// - SIGPIPE: DOS had no such signal; a write that finds no reader is a failing write, and
//   the run ends with its report.
constexpr std::array ignoredWhileStanding{SIGXFSZ, SIGPIPE};

struct SavedSignals {
  int platformsStanding = 0;
  std::array<bool, ignoredWhileStanding.size()> saved{};
  std::array<struct sigaction, ignoredWhileStanding.size()> former{};
};
SavedSignals savedSignals;

}  // namespace

HostPlatform::HostPlatform() {
  fillClosedStandardHandles();
  if (savedSignals.platformsStanding++ > 0) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (std::size_t i = 0; i < ignoredWhileStanding.size(); ++i) {
    savedSignals.saved[i] =
        ::sigaction(ignoredWhileStanding[i], &ignore, &savedSignals.former[i]) == 0;
  }
}

HostPlatform::~HostPlatform() {
  if (--savedSignals.platformsStanding > 0) return;
  for (std::size_t i = 0; i < ignoredWhileStanding.size(); ++i) {
    if (savedSignals.saved[i]) {
      ::sigaction(ignoredWhileStanding[i], &savedSignals.former[i], nullptr);
    }
    savedSignals.saved[i] = false;
  }
}

// A 32-bit time_t ends on 2038-01-19 03:14:07 UTC, after which the date reads 1969-12-31;
// 32-bit glibc hosts need _TIME_BITS=64, which the build sets.
static_assert(sizeof(std::time_t) >= 8, "the date needs a time_t of 64 bits or more");

LocalDate HostPlatform::localDate() {
  ::tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return {1980, 1, 1};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::optional<std::string> HostPlatform::environmentValue(std::string_view name) {
  // Names are as written: "no87" is another variable than "NO87".
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=') {
      return std::string(text.substr(name.size() + 1));
    }
  }
  return std::nullopt;
}

}  // namespace korvante
