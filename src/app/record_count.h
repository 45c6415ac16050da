// How many records the program reads from a user file of a given length.
#pragma once

#include <cstdint>

namespace korvante {

struct RunTime;

// The file length over the record length, rounded to the nearest integer with ties to the even
// neighbour; a trailing part of more than half a record counts as a record. Raises "Overflow" from
// 12,123,975 bytes on, where the count no longer fits 16 bits.
std::int16_t recordCount(RunTime& rt, std::int32_t fileLength);

}  // namespace korvante
