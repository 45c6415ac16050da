// korvante-users: the entry, with the host's two platforms: the program's, and the tool's.
#include "platform/host_platform.h"
#include "platform/tool_platform.h"
#include "tools/korvante_users.h"

namespace {

int runTool(int count, korvante::EntryCharacter** words) {
  // Made first, so that it sees standard output and the signal actions as the tool got them.
  korvante::HostToolPlatform tool;
  int status = 0;
  {
    korvante::HostPlatform platform;
    const korvante::ToolArguments arguments = tool.arguments(count, words);
    status = arguments.unnamable
                 ? korvante::tools::refuseUnnamableArgument(tool, *arguments.unnamable)
                 : korvante::tools::korvanteUsers(platform, tool, arguments.words);
  }
  return tool.end(status, korvante::tools::readerGoneStatus);
}

}  // namespace

#if defined(_WIN32)
// wmain: the arguments as Windows gives them, in wide characters.
int wmain(int argc, wchar_t** argv) {
  return runTool(argc, argv);
}
#else
int main(int argc, char** argv) {
  return runTool(argc, argv);
}
#endif
