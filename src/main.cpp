// korvante: the age statistics of "userfile.dat", written to "AGESTATS.TXT".
#include "app/age_statistics.h"
#include "platform/posix_platform.h"
#include "runtime/start_up.h"

int main() {
  korvante::PosixPlatform platform;
  return korvante::startUp(platform, korvante::runAgeStatistics);
}
