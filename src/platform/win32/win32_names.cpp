#include "platform/win32/win32_names.h"

#include <windows.h>

#include <climits>

#include "platform/spelling_choice.h"

namespace korvante {

std::wstring wideFromCodePage(unsigned codePage, std::string_view bytes) {
  if (bytes.empty() || bytes.size() > INT_MAX) return {};
  const int size = static_cast<int>(bytes.size());
  const int length = ::MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(codePage, 0, bytes.data(), size, text.data(), length);
  return text;
}

std::string textInCodePage(unsigned codePage, std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      ::WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(codePage, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

// Windows finds a name in any case itself, but not in a case-sensitive directory, and its
// choice is not the first under Wine, where two spellings may stand side by side.
std::wstring nameInDirectory(std::string_view name) {
  const std::wstring wide = wideText(name);
  const auto separator = wide.find_last_of(L"\\/:");
  const std::wstring directory =
      separator == std::wstring::npos ? std::wstring() : wide.substr(0, separator + 1);
  const std::wstring_view wanted = std::wstring_view(wide).substr(directory.size());
  if (wanted.empty()) return wide;
  WIN32_FIND_DATAW entry{};
  const HANDLE search = ::FindFirstFileExW((directory + L"*").c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return wide;
  // Compared as the API gives them, never through the code page, whose best fit would make a
  // letter it lacks a look-alike ASCII letter.
  SpellingChoice<wchar_t> choice(wanted);
  while (choice.offer(entry.cFileName) && ::FindNextFileW(search, &entry)) {
  }
  ::FindClose(search);
  return choice.chosen().empty() ? wide : directory + choice.chosen();
}

std::wstring wideText(std::string_view bytes) {
  return wideFromCodePage(CP_OEMCP, bytes);
}

std::string oemText(std::wstring_view text) {
  return textInCodePage(CP_OEMCP, text);
}

}  // namespace korvante
