#include "runtime/date_text.h"

#include <array>

#include "runtime/run_time.h"

namespace korvante {
namespace {

// The value's last `Width` decimal digits, with leading zeros. The remainder is taken
// towards minus infinity, so a negative or oversized value still gives digits only.
template <std::size_t Width>
std::array<char, Width> lastDigits(int value) {
  long long modulus = 1;
  for (std::size_t i = 0; i < Width; ++i) modulus *= 10;
  long long rest = static_cast<long long>(value) % modulus;
  if (rest < 0) rest += modulus;
  std::array<char, Width> digits{};
  for (std::size_t i = Width; i-- > 0;) {
    digits[i] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  return digits;
}

}  // namespace

Text systemDateText(RunTime& rt, CallSite site) {
  const ServiceCall call(rt.callLocation, site);
  const LocalDate date = rt.platform.localDate();
  // The year's four digits: for 1900 to 2099 this is the century 19 or 20 followed by the
  // year within it; a year outside 0 to 9999 keeps its last four digits (2100 -> 2100,
  // 12024 -> 2024, -1 -> 9999), so the text always has ten characters and digits where the
  // program cuts it.
  const auto month = lastDigits<2>(date.month);
  const auto day = lastDigits<2>(date.day);
  const auto year = lastDigits<4>(date.year);
  const std::array<char, 10> text{month[0], month[1], '-',     day[0],  day[1],
                                  '-',      year[0],  year[1], year[2], year[3]};
  return newText(rt, {text.data(), text.size()});
}

}  // namespace korvante
