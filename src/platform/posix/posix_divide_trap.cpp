// The processor's divide-error trap on a POSIX system, through a SIGFPE handler.
#include <setjmp.h>
#include <signal.h>

#include "platform/posix/posix_platform.h"

namespace korvante {
namespace {

sigjmp_buf divideTrapContext;

extern "C" void onDivideSignal(int) {
  siglongjmp(divideTrapContext, 1);
}

}  // namespace

int PosixPlatform::runTrappingDivide(const std::function<int()>& body,
                                     const std::function<int()>& onDivideTrap) {
  struct sigaction trap {
  }, saved{};
  trap.sa_handler = onDivideSignal;
  sigemptyset(&trap.sa_mask);
  trap.sa_flags = SA_NODEFER;
  ::sigaction(SIGFPE, &trap, &saved);
  // The jump abandons `body` wherever it was: the program's logic or a service halfway
  // through its work, whose frames are left without running their destructors (what they
  // held stays held until the process ends; the ends do not need it). Only a SIGFPE from
  // outside or a real integer divide by zero in the run takes it.
  if (sigsetjmp(divideTrapContext, 1) == 0) {
    const int exitCode = body();
    ::sigaction(SIGFPE, &saved, nullptr);
    return exitCode;
  }
  // The trap goes before its end runs, so that a second SIGFPE cannot start that end again.
  ::sigaction(SIGFPE, &saved, nullptr);
  return onDivideTrap();
}

}  // namespace korvante
