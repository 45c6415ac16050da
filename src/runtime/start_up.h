// The program's entry: prepares the run-time, runs the program once, ends the run.
#pragma once

#include <functional>

#include "platform/platform.h"
#include "runtime/run_settings.h"

namespace korvante {

struct RunTime;

using ProgramRun = std::function<void(RunTime&)>;

// Runs the start-up sequence and `program` under `settings`, then the end that the run
// reaches; returns the process's exit code.
int startUp(Platform& platform, const ProgramRun& program, RunSettings settings = {});

}  // namespace korvante
