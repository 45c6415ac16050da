// The one open of every host: look, decide, take.
#include "platform/platform.h"

namespace korvante {

OpenedFile openLooked(LookedEntry& entry, const OpenIntent& intent) {
  if (const PlatformError refused = openRefusal(intent, entry.facts());
      refused != PlatformError::None) {
    return {nullptr, refused};
  }
  return entry.take(intent);
}

OpenedFile Platform::openFile(std::string_view name, const OpenIntent& intent) {
  LookedAt look = lookAt(name, intent);
  if (!look.ok()) return {nullptr, look.error};
  return openLooked(*look.value, intent);
}

}  // namespace korvante
