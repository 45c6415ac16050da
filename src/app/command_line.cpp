#include "app/command_line.h"

#include <string>
#include <string_view>

#include "app/version.h"
#include "app/version_text.h"
#include "platform/platform.h"
#include "runtime/standard_output.h"

namespace korvante {
namespace {

// The help and the version end their lines as the host's own programs do, and the help names
// the file and its folder as the host's manual does.
#if defined(_WIN32)
constexpr std::string_view helpLineEnd = lineEnd;
constexpr std::string_view userFileLine =
    "Counts the users of \"USERFILE.DAT\" in the current folder in eight age";
constexpr std::string_view helpOptionLine = "  --help, /?  show this help and exit";
constexpr std::string_view ignoredLine =
    "-h or --help -v) is ignored: the program runs in the current folder";
constexpr std::string_view manualLine = "The manual: korvante.html, beside korvante.exe.";
#else
constexpr std::string_view helpLineEnd = "\n";
constexpr std::string_view userFileLine =
    "Counts the users of \"userfile.dat\" in the current directory in eight age";
constexpr std::string_view helpOptionLine = "  --help      show this help and exit";
constexpr std::string_view ignoredLine =
    "-h or --help -v) is ignored: the program runs in the current directory";
constexpr std::string_view manualLine = "The manual: man korvante.";
#endif

// Callers of the DOS program pass what they pass: an argument that is not one of the two
// options runs the program, and the help says so before anyone mistypes one.
constexpr std::string_view helpLines[] = {
    "Usage: korvante [--help | --version]",
    userFileLine,
    "bands and writes the report \"AGESTATS.TXT\" beside it, as the DOS program of",
    "the same name did. It asks nothing; a missing user file is created empty.",
    "A failed run writes a one-line error report to standard output and still",
    "exits with 0: a script tells a good run by its empty standard output.",
    "",
    helpOptionLine,
    "  --version   show the version and exit",
    "Each is taken only as the one argument. Any other command line (such as",
    ignoredLine,
    "and replaces the report there.",
    "",
    "korvante-users lists how each record is counted.",
    manualLine,
};

std::string helpText() {
  std::string text;
  for (const std::string_view line : helpLines) {
    text.append(line);
    text.append(helpLineEnd);
  }
  text.append("Report bugs to: ");
  text.append(bugReportAddress);
  text.append(helpLineEnd);
  return text;
}

bool isHelpRequest(std::string_view argument) {
#if defined(_WIN32)
  if (argument == "/?") return true;
#endif
  return argument == "--help";
}

}  // namespace

bool answerInformationRequest(Platform& platform, std::span<char* const> commandLine) {
  if (commandLine.size() != 2 || commandLine[1] == nullptr) return false;
  const std::string_view argument = commandLine[1];
  std::string text;
  if (isHelpRequest(argument)) {
    text = helpText();
  } else if (argument == "--version") {
    text = versionText("korvante", helpLineEnd);
  } else {
    return false;
  }
  writeStandardOutputText(platform, text);
  return true;
}

}  // namespace korvante
