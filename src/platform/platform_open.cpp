// The one open of every host: look, decide, take.
#include "platform/platform.h"

namespace korvante {

OpenedFile Platform::openFile(std::string_view name, const OpenIntent& intent) {
  LookedAt look = lookAt(name, intent);
  if (!look.ok()) return {nullptr, look.error};
  if (const PlatformError refused = openRefusal(intent, look.value->facts());
      refused != PlatformError::None) {
    return {nullptr, refused};
  }
  return look.value->take(intent);
}

}  // namespace korvante
