// Which entry of a directory a name takes, as DOS found names: the exact spelling when an
// entry has it, else the entry that matches without regard to ASCII case, the first in byte
// order when several do. Both hosts list their directories through this choice.
#pragma once

#include <string>
#include <string_view>

#include "platform/ascii_case.h"

namespace korvante {

// For the bytes of a POSIX directory and the wide strings of the Win32 API alike; spellings
// that differ in ASCII letters only sort alike as both.
template <typename Char>
class SpellingChoice {
 public:
  using View = std::basic_string_view<Char>;

  explicit SpellingChoice(View wanted) : wanted_(wanted) {}

  // Takes the next entry of the listing; false once the exact spelling has been met, after
  // which no entry can change the choice.
  bool offer(View entry) {
    if (!equalIgnoringAsciiCase(entry, wanted_)) return true;
    if (entry == wanted_) {
      chosen_.assign(entry);
      return false;
    }
    if (chosen_.empty() || entry < View(chosen_)) chosen_.assign(entry);
    return true;
  }

  // The entry the name takes; empty when no entry matches.
  const std::basic_string<Char>& chosen() const { return chosen_; }

 private:
  View wanted_;
  std::basic_string<Char> chosen_;
};

}  // namespace korvante
