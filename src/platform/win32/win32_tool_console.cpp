// The companion tool's text output and arguments on Windows: arguments come as wide strings
// and become the program's OEM bytes, as korvante takes names; the console shows the UTF-8
// texts through its wide-character output whatever its code page, and redirected output stays
// UTF-8 (without a byte order mark), with the CR LF line ends of a Windows text file.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/tool_platform.h"
#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_names.h"
#include "platform/win32/win32_utf8_text.h"

namespace korvante {
namespace {

// True when the handle is a console and took the text.
bool writeConsoleText(DWORD which, std::string_view text) {
  const HANDLE handle = ::GetStdHandle(which);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) {
    return false;
  }
  const std::wstring wide = wideFromUtf8(text);
  std::size_t done = 0;
  while (done < wide.size()) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 1u << 14));
    DWORD written = 0;
    if (!::WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr) || written == 0) {
      break;
    }
    done += written;
  }
  return true;
}

// Writes all of `text` to a standard handle that is no console.
OutputResult writeToHandle(DWORD which, std::string_view text) {
  const HANDLE handle = ::GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return OutputResult::Failed;
  const WriteResult written =
      writeAll(handle, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, 1u << 16);
  if (written.written == text.size()) return OutputResult::Written;
  // A pipe whose reader has closed it, is closing it, or has left it (Wine gives this for a
  // host pipe whose reader has gone): the failing write's own error tells it.
  const DWORD error = ::GetLastError();
  if (written.error != PlatformError::None &&
      (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED)) {
    return OutputResult::ReaderGone;
  }
  return OutputResult::Failed;
}

// The text with CR LF for each LF that has no CR before it.
std::string withCrLf(std::string_view text) {
  std::string lines;
  lines.reserve(text.size() + text.size() / 32);
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n' && (at == 0 || text[at - 1] != '\r')) lines.push_back('\r');
    lines.push_back(text[at]);
  }
  return lines;
}

}  // namespace

HostToolPlatform::HostToolPlatform() = default;

OutputResult HostToolPlatform::writeOutput(std::string_view text) {
  if (writeConsoleText(STD_OUTPUT_HANDLE, text)) return OutputResult::Written;
  return writeToHandle(STD_OUTPUT_HANDLE, withCrLf(text));
}

void HostToolPlatform::writeError(std::string_view text) {
  if (!writeConsoleText(STD_ERROR_HANDLE, text)) {
    static_cast<void>(writeToHandle(STD_ERROR_HANDLE, text));
  }
}

std::string HostToolPlatform::utf8Name(std::string_view name) {
  return utf8Text(wideText(name));
}

ToolArguments HostToolPlatform::arguments(int count, EntryCharacter** words) {
  ToolArguments arguments;
  for (int index = 1; index < count; ++index) {
    const std::wstring_view given = words[index];
    std::string bytes = oemText(given);
    // Windows puts a look-alike in place of a character that the code page lacks (a plain c
    // for a c with a circumflex): the tool would then read or replace another file.
    if (wideText(bytes) != given) {
      arguments.unnamable = utf8Text(given);
      return arguments;
    }
    arguments.words.push_back(std::move(bytes));
  }
  return arguments;
}

int HostToolPlatform::end(int status, int) {
  return status;
}

}  // namespace korvante
