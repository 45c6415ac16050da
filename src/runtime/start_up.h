// The program's entry: prepares the run-time, runs the program once, ends the run.
#pragma once

#include <functional>

#include "platform/platform.h"

namespace korvante {

struct RunTime;

using ProgramRun = std::function<void(RunTime&)>;

// Runs the start-up sequence and `program`, then the end that the run reaches; returns
// the process's exit code.
int startUp(Platform& platform, const ProgramRun& program);

}  // namespace korvante
