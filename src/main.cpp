// korvante: the age statistics of "userfile.dat", written to "AGESTATS.TXT".
#include "app/age_statistics.h"
#include "platform/host_platform.h"
#include "runtime/start_up.h"

int main() {
  // A plain object, outside the heap, so that a heap that gives nothing can still be reported.
  korvante::HostPlatform platform;
  return korvante::startUp(platform, korvante::runAgeStatistics);
}
