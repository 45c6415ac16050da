/*
 * Makes text fit to print. A first scan asks whether every character can be shown as it is, and if
 * so the text comes back unchanged; otherwise a second pass builds quoted runs from the start.
 * Both passes use the same character test, so they agree on what must be escaped.
 */
#include "tools/tool_console.h"

#include <cstddef>
#include <cstdint>

namespace korvante::tools {
namespace {

// The length of the UTF-8 character at the start of `text` that is shown as it is: 0 for a
// control character (C0, DEL, C1) or a byte that starts no well-formed character.
std::size_t shownCharacterLength(std::string_view text) {
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x20 || lead == 0x7F) return 0;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t code = 0;
  // C0 and C1 are left out because they could only begin overlong forms, so the overlong test
  // below needs just lengths 3 and 4.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t at = 1; at < length; ++at) {
    if ((byte(at) & 0xC0u) != 0x80) return 0;
    // E2 82 AC builds 0x2, then 0x82, then 0x20AC.
    code = (code << 6) | (byte(at) & 0x3Fu);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  const bool c1 = code >= 0x80 && code <= 0x9F;
  if (overlong || surrogate || c1 || code > 0x10FFFF) return 0;
  return length;
}

// A byte as the shell's $'...' writes it.
std::string escapedByte(std::uint8_t byte) {
  switch (byte) {
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\v':
      return "\\v";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    default:
      break;
  }
  return {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
          static_cast<char>('0' + (byte & 7))};
}

}  // namespace

std::string displayName(ToolPlatform& tool, std::string_view name) {
  return quotedForDisplay(tool.utf8Name(name));
}

std::string quotedForDisplay(std::string_view text) {
  std::size_t shown = 0;
  while (shown < text.size()) {
    const std::size_t length = shownCharacterLength(text.substr(shown));
    if (length == 0) break;
    shown += length;
  }
  // Empty text returns here too, and so does text whose only oddity is a space or a quote.
  if (shown == text.size()) return std::string(text);
  // Runs of shown characters in '...', runs of the others in $'...'.
  enum class Run { None, Quoted, Escaped };
  Run run = Run::None;
  std::string quoted;
  const auto enter = [&](Run next, std::string_view opening) {
    if (run == next) return;
    if (run != Run::None) quoted.push_back('\'');
    quoted += opening;
    run = next;
  };
  while (!text.empty()) {
    const std::size_t length = shownCharacterLength(text);
    if (length == 0) {
      enter(Run::Escaped, "$'");
      quoted += escapedByte(static_cast<std::uint8_t>(text.front()));
      // Only one byte goes, even from a longer character: C2 85, a C1 control, becomes \302\205,
      // since 85 alone starts no character.
      text.remove_prefix(1);
      continue;
    }
    enter(Run::Quoted, "'");
    if (text.front() == '\'') {
      // A quote cannot stand inside '...', so the run is closed, an escaped quote added and the
      // run reopened; `run` stays Quoted.
      quoted += "'\\''";
    } else {
      quoted.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  // The text was not empty, so a run is open here.
  quoted.push_back('\'');
  return quoted;
}

}  // namespace korvante::tools
