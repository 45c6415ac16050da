// What the console part of the POSIX layer (standard output, the terminal, the key wait) gives
// the rest of the layer: the standard descriptors made whole, and the way a fatal signal ends
// the process.
#pragma once

namespace korvante {

// Puts /dev/null (or a closed pipe) on every standard descriptor the process was started
// without, so that no file of the run takes its number.
void fillClosedStandardHandles();

// For signal handlers: puts back the terminal settings that the key wait switched, then ends
// the process by the signal's default action, as it would have ended without the handler.
void endByDefaultAction(int signal);

}  // namespace korvante
