// The POSIX host's platform: the date, the version and the environment.
#include "platform/posix/posix_platform.h"

#include <ctime>

#include "platform/host_platform.h"

extern char** environ;

namespace korvante {

std::unique_ptr<Platform> makeHostPlatform() {
  return std::make_unique<PosixPlatform>();
}

LocalDate PosixPlatform::localDate() {
  ::tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return {1980, 1, 1};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// The POSIX layer gives what DOS 5 gave the run-time, extended error detail included.
OsVersion PosixPlatform::osVersion() {
  return {5, 0};
}

bool PosixPlatform::hasExtendedErrors() {
  return true;
}

std::vector<std::string> PosixPlatform::environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

}  // namespace korvante
