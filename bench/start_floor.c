/* The floor a run of korvante on an empty user file is measured against: the same system
 * calls, in the same order, and nothing else. The run's set-up (descriptors checked, signals
 * set, the terminals asked), the local date, the user file opened the careful way (its
 * directory and the name without following links, the access checked and the file reopened
 * through its descriptor), the report likewise (created first where it is missing) and
 * locked, the standard streams looked at, the error line and the report's first 40 bytes
 * written, and the signals restored. Only the C library is loaded. */
#define _GNU_SOURCE

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static const char reportStart[] = "\r\n Age Breakdown\r\n\r\n 12 and under:    0 ";
static const char errorLine[] = "\r\nOverflow in module KORVANTE at address 1000:0384\r\n";

static void onDivide(int number, siginfo_t* information, void* context) {
  (void)number;
  (void)information;
  (void)context;
}

/* The run's handlers are set keeping the old ones (PREVIOUS), and restored without. */
static struct sigaction previous;

static void setSignal(int number, void (*handler)(int), struct sigaction* old) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigaction(number, &action, old);
}

/* The name looked up in the working directory without following a link, then the file that
 * was found reopened through its descriptor for FLAGS (locked when LOCK), blocking again; -1
 * when there is none. */
static int openCarefully(const char* name, int flags, int checkAccess, int lock) {
  struct stat status;
  const int directory = open(".", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_PATH | O_DIRECTORY);
  if (directory < 0 || fstat(directory, &status) != 0) return -1;
  const int path = openat(directory, name, O_RDONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC | O_PATH);
  if (path < 0) {
    stat(".", &status);
    close(directory);
    return -1;
  }
  fstat(path, &status);
  char pathName[32];
  snprintf(pathName, sizeof pathName, "/proc/self/fd/%d", path);
  if (checkAccess && faccessat(AT_FDCWD, pathName, W_OK, AT_EACCESS) != 0) return -1;
  lstat(pathName, &status);
  close(directory);
  const int file = open(pathName, flags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  close(path);
  if (file < 0 || (lock && flock(file, LOCK_EX | LOCK_NB) != 0)) return -1;
  fcntl(file, F_SETFL, fcntl(file, F_GETFL) & ~O_NONBLOCK);
  return file;
}

/* Every entry of the working directory read, as a search for the name in any case does. */
static void scanDirectory(void) {
  DIR* directory = opendir(".");
  if (directory == NULL) return;
  while (readdir(directory) != NULL) {
  }
  closedir(directory);
}

/* A missing report: its name sought in any case, then the file created where it is not. */
static int createReport(void) {
  struct stat status;
  scanDirectory();
  const int absent = openCarefully("AGESTATS.TXT", O_WRONLY, 0, 0);
  if (absent >= 0) close(absent);
  lstat("AGESTATS.TXT", &status);
  scanDirectory();
  const int directory = open(".", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_PATH | O_DIRECTORY);
  if (directory < 0) return 0;
  fstat(directory, &status);
  const int created =
      openat(directory, "AGESTATS.TXT",
             O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (created < 0) return 0;
  fstat(created, &status);
  close(directory);
  close(created);
  return lstat("AGESTATS.TXT", &status) == 0;
}

int main(void) {
  char cwd[4096];
  struct stat status;
  struct termios terminal;
  for (int descriptor = 0; descriptor < 3; ++descriptor) fcntl(descriptor, F_GETFD);
  setSignal(SIGXFSZ, SIG_IGN, &previous);
  setSignal(SIGPIPE, SIG_IGN, &previous);
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, NULL, &blocked);
  struct sigaction divide;
  memset(&divide, 0, sizeof divide);
  divide.sa_sigaction = onDivide;
  divide.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigaction(SIGFPE, &divide, &previous);
  tcgetattr(STDOUT_FILENO, &terminal);
  tcgetattr(STDIN_FILENO, &terminal);
  setSignal(SIGINT, SIG_IGN, &previous);

  const time_t now = time(NULL);
  struct tm today;
  if (localtime_r(&now, &today) == NULL) return 1;

  if (getcwd(cwd, sizeof cwd) == NULL || lstat("userfile.dat", &status) != 0) return 1;
  const int input = openCarefully("userfile.dat", O_RDONLY, 1, 0);
  if (input < 0) {
    perror("userfile.dat");
    return 1;
  }
  lseek(input, 0, SEEK_CUR);
  lseek(input, 0, SEEK_END);
  lseek(input, 0, SEEK_SET);
  close(input);

  if (getcwd(cwd, sizeof cwd) == NULL) return 1;
  if (lstat("AGESTATS.TXT", &status) != 0 && !createReport()) {
    perror("AGESTATS.TXT");
    return 1;
  }
  const int output = openCarefully("AGESTATS.TXT", O_WRONLY, 0, 1);
  if (output < 0) {
    perror("AGESTATS.TXT");
    return 1;
  }
  for (int descriptor = 1; descriptor < 3; ++descriptor) {
    fcntl(descriptor, F_GETFL);
    fstat(descriptor, &status);
  }

  setSignal(SIGFPE, SIG_DFL, NULL);
  const size_t lineLength = sizeof errorLine - 1;
  const size_t length = sizeof reportStart - 1;
  if (write(STDOUT_FILENO, errorLine, lineLength) != (ssize_t)lineLength) return 1;
  lseek(output, 0, SEEK_CUR);
  if (ftruncate(output, 0) != 0 || write(output, reportStart, length) != (ssize_t)length) {
    perror("AGESTATS.TXT");
    return 1;
  }
  close(output);
  setSignal(SIGINT, SIG_DFL, NULL);
  setSignal(SIGXFSZ, SIG_DFL, NULL);
  setSignal(SIGPIPE, SIG_DFL, NULL);
  return 0;
}
