// korvante: the age statistics of "userfile.dat", written to "AGESTATS.TXT".
#include <cstddef>

#include "app/age_statistics.h"
#include "app/command_line.h"
#include "platform/host_platform.h"
#include "runtime/start_up.h"

int main(int argc, char** argv) {
  // A plain object, outside the heap, so that a heap that gives nothing can still be reported.
  korvante::HostPlatform platform;
  if (korvante::answerInformationRequest(platform, {argv, static_cast<std::size_t>(argc)})) {
    return 0;
  }
  return korvante::startUp(platform, korvante::runAgeStatistics);
}
