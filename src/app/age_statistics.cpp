#include "app/age_statistics.h"

#include "runtime/run_time.h"

namespace korvante {

// Placeholder until the program run is built: ends normally.
void runAgeStatistics(RunTime& rt) { endRun(rt.ends, CallSite{0x0100}); }

}  // namespace korvante
