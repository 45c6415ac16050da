// Letters without regard to case, as DOS compared names: the 26 ASCII letters only, every
// other byte (code page 437's accented letters included) as it is.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace korvante {

// For the bytes of the program's names and for the wide strings of the Win32 API alike.
template <typename Char>
constexpr Char asciiUpperCaseOf(Char c) {
  return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

constexpr char asciiUpperCase(char c) {
  return asciiUpperCaseOf(c);
}

constexpr char asciiLowerCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string inAsciiCapitals(std::string_view text) {
  std::string capitals(text);
  for (char& c : capitals) c = asciiUpperCase(c);
  return capitals;
}

template <typename Char>
bool equalIgnoringAsciiCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](Char x, Char y) {
           return asciiUpperCaseOf(x) == asciiUpperCaseOf(y);
         });
}

inline bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return equalIgnoringAsciiCase<char>(a, b);
}

}  // namespace korvante
