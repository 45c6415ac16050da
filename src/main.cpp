// korvante: the age statistics of "userfile.dat", written to "AGESTATS.TXT".
#include "app/age_statistics.h"
#include "platform/host_platform.h"
#include "runtime/start_up.h"

int main() {
  const auto platform = korvante::makeHostPlatform();
  return korvante::startUp(*platform, korvante::runAgeStatistics);
}
