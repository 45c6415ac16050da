#include "runtime/formatted_output.h"

#include "runtime/run_time.h"

namespace korvante {

// Placeholder until formatted output is built.
void abandonOutput(RunTime& rt) {
  rt.output = {};
}

}  // namespace korvante
