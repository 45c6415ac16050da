// The ends of a run, with the end actions and the console flags they need.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "runtime/error_location.h"
#include "runtime/run_time_error.h"

namespace korvante {

struct RunTime;

enum class EndList : std::uint8_t { ErrorActions, ClosingActions, RestoringActions };

// Thrown by `endRun` once the channels are closed; only start-up catches it.
struct NormalEndSignal {};

class Ends {
 public:
  explicit Ends(Platform& platform) : platform_(platform) {}
  Ends(const Ends&) = delete;
  Ends& operator=(const Ends&) = delete;

  // Appends an action to one of the three lists; called during start-up only.
  void registerEndAction(EndList list, std::function<void()> action);

  // Set by start-up from the platform; the key prompt needs both.
  bool inputIsConsole = false;
  bool outputIsConsole = false;

  // The ends; each returns the process's exit code.
  int errorEnd(const RunTimeErrorSignal& error);
  int startUpFailureEnd(const StartUpFailureSignal& failure);
  int normalEnd();
  // The closing part of the normal end; an error raised here leads to the error end.
  void closeForNormalEnd();

 private:
  int locatedEnd(std::string_view text, ErrorLocation location);
  void runList(const std::vector<std::function<void()>>& actions);
  void runClosingReporting(ErrorLocation location);
  void runRestoring();
  void writeText(std::string_view text);
  void writeLocatedReport(std::string_view text, ErrorLocation location);
  void keyPrompt();

  Platform& platform_;
  std::vector<std::function<void()>> errorActions_;
  std::vector<std::function<void()>> closingActions_;
  std::vector<std::function<void()>> restoringActions_;
};

// The normal end: closes every channel and ends the program with exit code 0.
[[noreturn]] void endRun(RunTime& rt, CallSite site);

}  // namespace korvante
