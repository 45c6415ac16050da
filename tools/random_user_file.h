// User files drawn from a seed, for the cross-host comparison and the benchmarks: the same
// seed gives the same bytes on every host.
#pragma once

#include <cstdint>
#include <vector>

namespace korvante::tools {

struct RandomUserFile {
  std::uint32_t seed = 0;
  std::uint32_t records = 0;  // whole records
  std::uint32_t tail = 0;     // bytes of one more, partial record (below 370)
  // Every byte drawn; otherwise the records mix ordinary dates of birth with the values the
  // age rule has to survive: months and days out of range, years far from today, zero and odd
  // inclusion words.
  bool raw = false;
};

std::vector<std::uint8_t> randomUserFileBytes(const RandomUserFile& file);

}  // namespace korvante::tools
