#include "runtime/start_up.h"

#include <new>
#include <string>
#include <string_view>

#include "runtime/run_time.h"

namespace korvante {
namespace {

constexpr std::string_view no87Prefix = "NO87=";

// The text of the first environment entry that begins with exactly "NO87=", after its
// leading blanks, written with a line end when it is not empty.
void announceNo87(Platform& platform) {
  for (const std::string& entry : platform.environment()) {
    if (!entry.starts_with(no87Prefix)) continue;
    std::string_view text(entry);
    text.remove_prefix(no87Prefix.size());
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (text.empty()) return;
    std::string line(text);
    line.append("\r\n");
    platform.writeStandardOutput({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
    return;
  }
}

bool olderThan(OsVersion version, std::uint8_t major, std::uint8_t minor) {
  return version.major < major || (version.major == major && version.minor < minor);
}

// The version check, the end actions, the console flags and the break setting, then the
// program; every end is reached through an exception that the caller catches.
[[noreturn]] void prepareAndRun(RunTime& rt, const ProgramRun& program) {
  Platform& platform = rt.platform;
  if (olderThan(platform.osVersion(), 2, 10)) {
    raiseFailure(rt.callLocation, FailureKind::StartUp, "Requires DOS 2.10 or later");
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

int runAndEnd(RunTime& rt, const ProgramRun& program) {
  try {
    prepareAndRun(rt, program);
  } catch (const NormalEndSignal&) {
    return rt.ends.normalEnd();
  } catch (const RunTimeErrorSignal& error) {
    return rt.ends.errorEnd(error);
  } catch (const FailureSignal& failure) {
    return rt.ends.failureEnd(failure);
  } catch (const std::bad_alloc&) {
    return rt.ends.errorEnd(
        {static_cast<std::uint8_t>(ErrorNumber::OutOfMemory), rt.callLocation.location()});
  }
}

}  // namespace

int startUp(Platform& platform, const ProgramRun& program) {
  // A version-1 system has no exit code and none of the services the ends use, so there the
  // program stops at once with nothing written.
  if (olderThan(platform.osVersion(), 2, 0)) return 0;
  announceNo87(platform);
  RunTime rt(platform);
  return platform.runTrappingDivide(
      [&] { return runAndEnd(rt, program); },
      [&] {
        rt.callLocation.leaveAll();
        return rt.ends.errorEnd(
            {static_cast<std::uint8_t>(ErrorNumber::DivisionByZero), rt.callLocation.location()});
      });
}

}  // namespace korvante
