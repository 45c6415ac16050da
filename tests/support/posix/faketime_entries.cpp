/*
 * Unlinks two /dev/shm entries that end in a process ID, building each path in a stack buffer so
 * that nothing is allocated.
 */
#include "support/posix/faketime_entries.h"

#include <unistd.h>

#include <cstddef>
#include <initializer_list>

namespace korvante::testing {
namespace {

// Writes `prefix` and the decimal `number` into `name`, without allocating.
void nameOf(char (&name)[64], const char* prefix, pid_t number) {
  std::size_t length = 0;
  for (; prefix[length] != '\0'; ++length) name[length] = prefix[length];
  char digits[24];
  std::size_t count = 0;
  auto rest = static_cast<unsigned long>(number);
  // Digits arrive lowest first, so 407 is stored as 7, 0, 4 and copied out backwards; the do-while
  // gives 0 a digit too.
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  while (count > 0) name[length++] = digits[--count];
  name[length] = '\0';
}

}  // namespace

void removeFaketimeEntries(pid_t processId) noexcept {
  if (processId <= 0) return;
  for (const char* prefix : {"/dev/shm/faketime_shm_", "/dev/shm/sem.faketime_sem_"}) {
    char name[64];
    nameOf(name, prefix, processId);
    ::unlink(name);
  }
}

}  // namespace korvante::testing
