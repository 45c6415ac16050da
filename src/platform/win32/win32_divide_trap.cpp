// The processor's divide-error trap on Windows, through a vectored exception handler.
#include <windows.h>

#include "platform/host_platform.h"

namespace korvante {
namespace {

// The context of the innermost runTrappingDivide, for __builtin_setjmp (five words).
void* trapContext[5];

[[noreturn]] void landAfterDivideTrap() {
  __builtin_longjmp(trapContext, 1);
}

// Leaving the exception dispatch by a jump would leave the system's bookkeeping of it behind,
// so the handler only sends the thread on to a landing function, as if the faulting
// instruction had called it, and the landing jumps back.
LONG CALLBACK onProcessorException(EXCEPTION_POINTERS* exception) {
  const DWORD code = exception->ExceptionRecord->ExceptionCode;
  // The quotient of -2^31 / -1 does not fit: the same divide error, which Windows names an
  // overflow.
  if (code != EXCEPTION_INT_DIVIDE_BY_ZERO && code != EXCEPTION_INT_OVERFLOW) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  CONTEXT& context = *exception->ContextRecord;
  // Well below the faulting frame (room for the callee's home area), aligned as after a call.
#if defined(__x86_64__)
  context.Rsp = (context.Rsp & ~DWORD64{15}) - 128 - 8;
  context.Rip = reinterpret_cast<DWORD64>(&landAfterDivideTrap);
#elif defined(__i386__)
  context.Esp = (context.Esp & ~DWORD{15}) - 128 - 4;
  context.Eip = reinterpret_cast<DWORD>(&landAfterDivideTrap);
#else
#error "the divide trap knows the x86 processors only"
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

int HostPlatform::runTrappingDivide(const std::function<int()>& body,
                                    const std::function<int()>& onDivideTrap) {
  const PVOID handler = ::AddVectoredExceptionHandler(1, onProcessorException);
  int exitCode = 0;
  if (__builtin_setjmp(trapContext) == 0) {
    exitCode = body();
  } else {
    exitCode = onDivideTrap();
  }
  if (handler != nullptr) ::RemoveVectoredExceptionHandler(handler);
  return exitCode;
}

}  // namespace korvante
