// The companion tool's texts between UTF-8 and the wide strings of the Win32 API.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/win32/win32_names.h"

namespace korvante {

inline std::wstring wideFromUtf8(std::string_view bytes) {
  return wideFromCodePage(CP_UTF8, bytes);
}

inline std::string utf8Text(std::wstring_view text) {
  return textInCodePage(CP_UTF8, text);
}

}  // namespace korvante
