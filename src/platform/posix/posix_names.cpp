#include "platform/posix/posix_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "platform/ascii_case.h"
#include "platform/posix/posix_errors.h"
#include "platform/spelling_choice.h"

namespace korvante {
namespace {

bool linkStatOf(const std::string& path, struct stat& status) {
  return retryInterrupted([&] { return ::lstat(path.c_str(), &status); }) == 0;
}

}  // namespace

std::optional<std::string> entryInAnyCase(int directory, std::string_view wanted) {
  // Closed on every way out, a heap that gives no room for a spelling included.
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(
      directory < 0 ? nullptr : ::fdopendir(directory), ::closedir);
  if (listing == nullptr) {
    static_cast<void>(closeDescriptor(directory));
    return std::nullopt;
  }
  // A descriptor duplicated from another shares its position: the listing starts at the start.
  ::rewinddir(listing.get());
  SpellingChoice<char> choice(wanted);
  bool listed = true;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) {
      listed = errno == 0;
      break;
    }
    if (!choice.offer(entry->d_name)) break;
  }
  if (!listed && choice.chosen().empty()) return std::nullopt;
  return choice.chosen();
}

std::string_view directoryPart(std::string_view name) {
  const auto slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash + 1);
}

std::string directoryToList(std::string_view name) {
  const std::string_view directory = directoryPart(name);
  return directory.empty() ? std::string(".") : std::string(directory);
}

// DOS names are case-insensitive, and files copied from DOS often arrive in upper case: the
// name as it stands in its directory is the entry that `SpellingChoice` takes, else the name
// as given. Only the last part of the name is looked up so. A directory that
// may be entered but not listed (a drop box) still finds the spellings that data from DOS
// carries: the name in upper case, then in lower case.
std::string nameInDirectory(std::string_view name) {
  std::string given(name);
  struct stat status {};
  if (linkStatOf(given, status) || errno != ENOENT) return given;
  const std::string_view directory = directoryPart(name);
  const std::string_view wanted = name.substr(directory.size());
  if (wanted.empty()) return given;
  const int listing = retryInterrupted([&] {
    return ::open(directoryToList(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  });
  if (const auto found = entryInAnyCase(listing, wanted)) {
    return found->empty() ? given : std::string(directory) + *found;
  }
  for (char (*const spell)(char) : {asciiUpperCase, asciiLowerCase}) {
    std::string spelling(directory);
    for (const char c : wanted) spelling.push_back(spell(c));
    if (linkStatOf(spelling, status)) return spelling;
  }
  return given;
}

}  // namespace korvante
