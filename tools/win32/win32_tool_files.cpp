// The one file call of the tools that the program's platform does not have.
#include <windows.h>

#include "platform/win32/win32_names.h"
#include "tools/tool_files.h"

namespace korvante::tools {

void removeMadeFile(std::string_view name) {
  static_cast<void>(::DeleteFileW(wideText(name).c_str()));
}

}  // namespace korvante::tools
