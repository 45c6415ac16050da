// Letters without regard to case, as DOS compared names: the 26 ASCII letters only, every
// other byte (code page 437's accented letters included) as it is.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace korvante {

constexpr char asciiUpperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char asciiLowerCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string inAsciiCapitals(std::string_view text) {
  std::string capitals(text);
  for (char& c : capitals) c = asciiUpperCase(c);
  return capitals;
}

inline bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return asciiUpperCase(x) == asciiUpperCase(y);
         });
}

}  // namespace korvante
