#include "runtime/start_up.h"

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "runtime/channel_close.h"
#include "runtime/memory_reserve.h"
#include "runtime/run_time.h"
#include "runtime/standard_output.h"

namespace korvante {
namespace {

// The value of NO87 after its leading blanks, written with a line end when it is not empty.
void announceNo87(Platform& platform) {
  const std::optional<std::string> value = platform.environmentValue("NO87");
  if (!value) return;
  std::string_view text(*value);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.empty()) return;
  std::string line(text);
  line.append(lineEnd);
  writeStandardOutputText(platform, line);
}

bool olderThan(OsVersion version, std::uint8_t major, std::uint8_t minor) {
  return version.major < major || (version.major == major && version.minor < minor);
}

// The version check, the end actions, the console flags and the break setting, then the
// program; every end is reached through an exception that the caller catches.
[[noreturn]] void prepareAndRun(RunTime& rt, const ProgramRun& program) {
  Platform& platform = rt.platform;
  if (olderThan(rt.settings.osVersion, 2, 10)) {
    raiseStartUpFailure(rt.callLocation, "Requires DOS 2.10 or later");
  }
  rt.ends.registerEndAction(EndList::ErrorActions, [&rt] { abandonOutput(rt); });
  rt.ends.registerEndAction(EndList::ClosingActions, [&rt] { closeAllChannels(rt); });
  rt.ends.outputIsConsole = platform.standardOutputIsConsole();
  rt.ends.inputIsConsole = platform.standardInputIsConsole();
  platform.breakHandlingOff();
  rt.ends.registerEndAction(EndList::RestoringActions,
                            [&platform] { platform.breakHandlingBack(); });
  program(rt);
  endRun(rt, CallSite{});
}

// The end the run reached, taken once the divide trap is gone.
using ReachedEnd = std::variant<NormalEndSignal, RunTimeErrorSignal, StartUpFailureSignal>;

RunTimeErrorSignal locatedError(const RunTime& rt, ErrorNumber number) {
  return {numberOf(number), rt.callLocation.location()};
}

// Runs start-up's own steps and the program up to the end they reach, and only notes that
// end: an allocation failure anywhere in them ends as "Out of memory" at the call in progress.
void runToEnd(RunTime& rt, const ProgramRun& program, ReachedEnd& end) {
  try {
    announceNo87(rt.platform);
    prepareAndRun(rt, program);
  } catch (const NormalEndSignal&) {
    end = NormalEndSignal{};
  } catch (const RunTimeErrorSignal& error) {
    end = error;
  } catch (StartUpFailureSignal& failure) {
    end = std::move(failure);
  } catch (const std::bad_alloc&) {
    end = locatedError(rt, ErrorNumber::OutOfMemory);
  }
}

int takeEnd(RunTime& rt, const ReachedEnd& end) {
  if (const auto* error = std::get_if<RunTimeErrorSignal>(&end)) return rt.ends.errorEnd(*error);
  if (const auto* failure = std::get_if<StartUpFailureSignal>(&end)) {
    return rt.ends.startUpFailureEnd(*failure);
  }
  return rt.ends.normalEnd();
}

}  // namespace

int startUp(Platform& platform, const ProgramRun& program, RunSettings settings) {
  // A version-1 system has no exit code and none of the services the ends use, so there the
  // program stops at once with nothing written.
  if (olderThan(settings.osVersion, 2, 0)) return 0;
  RunTime rt(platform, settings);
  const MemoryReserve reserve;
  if (!reserve.held()) return rt.ends.errorEnd(locatedError(rt, ErrorNumber::OutOfMemory));
  ReachedEnd end;
  try {
    platform.runTrappingDivide(
        [&] {
          runToEnd(rt, program, end);
          return 0;
        },
        [&] {
          rt.callLocation.leaveAll();
          end = locatedError(rt, ErrorNumber::DivisionByZero);
          return 0;
        });
  } catch (const std::bad_alloc&) {
    // The trap's own set-up found no memory.
    end = locatedError(rt, ErrorNumber::OutOfMemory);
  }
  return takeEnd(rt, end);
}

}  // namespace korvante
