#include "runtime/full_path.h"

#include "platform/ascii_case.h"
#include "runtime/platform_errors.h"

namespace korvante {
namespace {

constexpr std::string_view refusedCharacters = "\"+,:;<=>[]|*?";

bool refusedInName(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 32 || refusedCharacters.find(c) != std::string_view::npos;
}

}  // namespace

bool isDosName(std::string_view name) {
  for (const char c : name) {
    if (refusedInName(c)) return false;
  }
  return true;
}

std::string channelPathName(Platform& platform, const CallLocation& calls, std::string_view name) {
  // Only the name is checked: the current directory is the system's, and may hold characters
  // that a DOS directory could not.
  if (!isDosName(name)) raiseRunTimeError(calls, ErrorNumber::BadFileName);
  const auto path = platform.fullPath(name);
  if (!path.ok()) {
    if (path.error == PlatformError::NameTooLong)
      raiseRunTimeError(calls, ErrorNumber::BadFileName);
    raiseIfCritical(calls, path.error);
    raiseRunTimeError(calls, ErrorNumber::PathNotFound);
  }
  return inAsciiCapitals(path.value);
}

}  // namespace korvante
