// The POSIX host's platform: the date and the environment.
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
