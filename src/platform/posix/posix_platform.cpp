// The POSIX host's platform: the date, the version and the environment.
#include "platform/posix/posix_platform.h"

#include <cstddef>
#include <ctime>
#include <memory>

#include "platform/host_platform.h"

extern char** environ;

namespace korvante {

namespace {

alignas(PosixPlatform) std::byte runPlatformPlace[sizeof(PosixPlatform)];
bool runPlatformPlaceTaken = false;

}  // namespace

std::unique_ptr<Platform> makeHostPlatform() {
  return std::make_unique<PosixPlatform>();
}

void* PosixPlatform::operator new(std::size_t size) {
  if (runPlatformPlaceTaken || size > sizeof runPlatformPlace) return ::operator new(size);
  runPlatformPlaceTaken = true;
  return runPlatformPlace;
}

void PosixPlatform::operator delete(void* object) noexcept {
  if (object == runPlatformPlace) {
    runPlatformPlaceTaken = false;
  } else {
    ::operator delete(object);
  }
}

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
