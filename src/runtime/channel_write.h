// Writing an output channel: bytes into its buffer, and every write to its file.
#pragma once

#include <cstdint>
#include <optional>

#include "runtime/channel_table.h"
#include "runtime/run_time_error.h"

namespace korvante {

struct RunTime;

// Appends one byte to a SequentialOutput channel; the entry point of formatted output.
void writeByte(RunTime& rt, FileChannel& channel, std::uint8_t byte);
// Writes the buffer out, cutting the file first at the channel's first write-out. "Disk full"
// releases the channel before it is raised.
void writeOut(RunTime& rt, FileChannel& channel);

// The write-out that reports instead of raising, for the closing too: writes the channel's
// buffer out (with the pending cut) and tells what went wrong, if anything; the bytes taken
// from the buffer are never offered again.
std::optional<ErrorNumber> writeOutBuffer(RunTime& rt, FileChannel& channel);

}  // namespace korvante
