// The POSIX host's platform: the date and the environment.
#include "platform/posix/posix_platform.h"

#include <ctime>

extern char** environ;

namespace korvante {

// A 32-bit time_t ends on 2038-01-19 03:14:07 UTC, after which the date reads 1969-12-31;
// 32-bit glibc hosts need _TIME_BITS=64, which the build sets.
static_assert(sizeof(std::time_t) >= 8, "the date needs a time_t of 64 bits or more");

LocalDate PosixPlatform::localDate() {
  ::tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return {1980, 1, 1};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::vector<std::string> PosixPlatform::environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

}  // namespace korvante
