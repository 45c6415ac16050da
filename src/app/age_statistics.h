// The program run: "userfile.dat" in, "AGESTATS.TXT" out.
#pragma once

namespace korvante {

struct RunTime;

// The whole of the program's own work; ends the program through the normal end or an error.
void runAgeStatistics(RunTime& rt);

}  // namespace korvante
