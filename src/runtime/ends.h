// The ends of a run: the end actions, the end reason, the console flags, the error
// location bookkeeping, and the normal, error, start-up failure and system failure ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "runtime/error_location.h"
#include "runtime/run_time_error.h"

namespace korvante {

enum class EndList : std::uint8_t { ErrorActions, ClosingActions, RestoringActions };

struct EndReason {
  enum class Kind : std::uint8_t { None, Error, Failure };
  Kind kind = Kind::None;
  std::uint8_t number = 0;                         // with Kind::Error
  FailureKind failureKind = FailureKind::Located;  // with Kind::Failure
};

// Thrown by `endRun` once the channels are closed; only start-up catches it.
struct NormalEndSignal {};

class Ends {
 public:
  explicit Ends(Platform& platform) : platform_(platform) {}
  Ends(const Ends&) = delete;
  Ends& operator=(const Ends&) = delete;

  // Appends an action to one of the three lists; called during start-up only.
  void registerEndAction(EndList list, std::function<void()> action);
  const EndReason& endReason() const { return endReason_; }

  // Set by start-up from the platform; the key prompt needs both.
  bool inputIsConsole = false;
  bool outputIsConsole = false;

  // Location bookkeeping: the outermost service entry marks the program's call.
  void enterService(CallSite site);
  void leaveService();
  ErrorLocation location() const { return location_; }

  // The ends; each returns the process's exit code.
  int errorEnd(const RunTimeErrorSignal& error);
  int failureEnd(const FailureSignal& failure);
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
  EndReason endReason_;
  ErrorLocation location_;
  int serviceDepth_ = 0;
  std::vector<std::function<void()>> errorActions_;
  std::vector<std::function<void()>> closingActions_;
  std::vector<std::function<void()>> restoringActions_;
};

// Marks the program's call of a service for the time the service runs; calls of services
// from inside it keep the outer mark.
class ServiceCall {
 public:
  ServiceCall(Ends& ends, CallSite site) : ends_(ends) { ends_.enterService(site); }
  ~ServiceCall() { ends_.leaveService(); }
  ServiceCall(const ServiceCall&) = delete;
  ServiceCall& operator=(const ServiceCall&) = delete;

 private:
  Ends& ends_;
};

// The normal end: closes every channel and ends the program with exit code 0.
[[noreturn]] void endRun(Ends& ends, CallSite site);

}  // namespace korvante
