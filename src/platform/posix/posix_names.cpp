#include "platform/posix/posix_names.h"

#include <dirent.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "platform/posix/posix_errors.h"
#include "platform/spelling_choice.h"

namespace korvante {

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

}  // namespace korvante
