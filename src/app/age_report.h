// The age report: a heading, one line per age band with its count and bar, the average age.
#pragma once

#include <cstdint>

namespace korvante {

struct RunTime;
struct AgeTally;

// The channel the report is written to; the caller opens it for output and closes it.
inline constexpr std::int16_t reportChannel = 1;

// Writes the whole report to `reportChannel`. With no counted user the first bar divides 0 by 0,
// which raises "Overflow" after the first band line's count has been written.
void writeAgeReport(RunTime& rt, const AgeTally& tally);

// Writes the bar of a band holding `count` of `countedUsers` users, at most 40 characters, and ends
// the line.
void writeBar(RunTime& rt, std::int16_t count, std::int16_t countedUsers);

}  // namespace korvante
