// The one file call of the tools that the program's platform does not have.
#include <unistd.h>

#include <string>

#include "tools/tool_files.h"

namespace korvante::tools {

void removeMadeFile(std::string_view name) {
  static_cast<void>(::unlink(std::string(name).c_str()));
}

}  // namespace korvante::tools
