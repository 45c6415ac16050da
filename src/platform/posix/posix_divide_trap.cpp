// The processor's divide-error trap on a POSIX system, through a SIGFPE handler.
#include <setjmp.h>
#include <signal.h>

#include "platform/host_platform.h"
#include "platform/posix/posix_console.h"

namespace korvante {
namespace {

sigjmp_buf divideTrapContext;
// The action SIGFPE had before the trap, put back when the trap goes; the handler reads it.
struct sigaction actionBeforeTrap {};

bool ignoredBeforeTrap() {
  return (actionBeforeTrap.sa_flags & SA_SIGINFO) == 0 && actionBeforeTrap.sa_handler == SIG_IGN;
}

// Only the processor's trap (a positive si_code, such as FPE_INTDIV) is a divide error. A
// SIGFPE that another process sent (si_code <= 0: SI_USER, SI_QUEUE, SI_TKILL) ends the run
// as it would have without the trap, after the terminal is put back as for any fatal signal.
extern "C" void onDivideSignal(int signal, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code > 0) siglongjmp(divideTrapContext, 1);
  if (!ignoredBeforeTrap()) endByDefaultAction(signal);
}

}  // namespace

int HostPlatform::runTrappingDivide(const std::function<int()>& body,
                                    const std::function<int()>& onDivideTrap) {
  // The jump buffer is filled before the trap is in place, so that no SIGFPE can find it
  // unset. The jump abandons `body` wherever it was: the program's logic or a service halfway
  // through its work, whose frames are left without running their destructors (what they
  // held stays held until the process ends; the ends do not need it).
  if (sigsetjmp(divideTrapContext, 1) != 0) {
    // The trap goes before its end runs, so that a second SIGFPE cannot start that end again.
    ::sigaction(SIGFPE, &actionBeforeTrap, nullptr);
    return onDivideTrap();
  }
  struct sigaction trap {};
  trap.sa_sigaction = onDivideSignal;
  sigemptyset(&trap.sa_mask);
  trap.sa_flags = SA_SIGINFO | SA_NODEFER;
  ::sigaction(SIGFPE, &trap, &actionBeforeTrap);
  const int exitCode = body();
  ::sigaction(SIGFPE, &actionBeforeTrap, nullptr);
  return exitCode;
}

}  // namespace korvante
