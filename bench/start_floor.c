/* The floor a run of korvante on an empty user file is measured against: the same system
 * work and nothing else. Takes the local date, opens userfile.dat (creating it when missing),
 * looks at its length, creates AGESTATS.TXT, writes the 40 bytes of report that such a run
 * leaves and the one error line on standard output. Only the C library is loaded. */
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static const char reportStart[] = "\r\n Age Breakdown\r\n\r\n 12 and under:    0 ";
static const char errorLine[] = "\r\nOverflow in module KORVANTE at address 1000:0384\r\n";

int main(void) {
  const time_t now = time(NULL);
  struct tm today;
  if (localtime_r(&now, &today) == NULL) return 1;
  const int input = open("userfile.dat", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  struct stat status;
  if (input < 0 || fstat(input, &status) != 0) {
    perror("userfile.dat");
    return 1;
  }
  close(input);
  const int output = open("AGESTATS.TXT", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const size_t length = sizeof reportStart - 1;
  if (output < 0 || write(output, reportStart, length) != (ssize_t)length) {
    perror("AGESTATS.TXT");
    return 1;
  }
  close(output);
  const size_t lineLength = sizeof errorLine - 1;
  return write(STDOUT_FILENO, errorLine, lineLength) == (ssize_t)lineLength ? 0 : 1;
}
