#include "runtime/ends.h"

#include <algorithm>
#include <array>
#include <new>

#include "runtime/run_time.h"
#include "runtime/standard_output.h"

namespace korvante {
namespace {

constexpr std::string_view moduleName = "KORVANTE";
constexpr std::string_view keyPromptText = "Hit any key to return to system";

// A busy pause between the prompt and the wait, so that the prompt stands a moment before a
// key is taken; it is counted in empty loop iterations, not in time.
constexpr int keyPauseRounds = 200;
constexpr int keyPauseStepsPerRound = 1000;

// Each failing close releases its channel, so the closing cannot fail more often than
// there are channels; the bound only guards against an action that fails for ever.
constexpr int closingAttempts = 1024;

// A report built in place: the ends allocate nothing, so they run also when memory is gone.
// Every report is one write, as a line of the console would be; the longest is under 100
// bytes, and what would not fit is left off.
class ReportLine {
 public:
  ReportLine& operator<<(std::string_view text) {
    const std::size_t taken = std::min(text.size(), bytes_.size() - size_);
    std::copy_n(text.begin(), taken, bytes_.begin() + static_cast<std::ptrdiff_t>(size_));
    size_ += taken;
    return *this;
  }
  std::string_view text() const { return {bytes_.data(), size_}; }

 private:
  std::array<char, 256> bytes_{};
  std::size_t size_ = 0;
};

}  // namespace

void Ends::registerEndAction(EndList list, std::function<void()> action) {
  switch (list) {
    case EndList::ErrorActions:
      errorActions_.push_back(std::move(action));
      break;
    case EndList::ClosingActions:
      closingActions_.push_back(std::move(action));
      break;
    case EndList::RestoringActions:
      restoringActions_.push_back(std::move(action));
      break;
  }
}

void Ends::writeText(std::string_view text) {
  writeStandardOutputText(platform_, text);
}

void Ends::writeLocatedReport(std::string_view text, ErrorLocation location) {
  const std::array<char, 9> where = locationText(location);
  ReportLine report;
  report << lineEnd << text << " in "
         << "module " << moduleName << " at address "
         << std::string_view(where.data(), where.size()) << lineEnd;
  writeText(report.text());
}

void Ends::runList(const std::vector<std::function<void()>>& actions) {
  for (const auto& action : actions) action();
}

void Ends::runClosingReporting(ErrorLocation location) {
  for (int attempt = 0; attempt < closingAttempts; ++attempt) {
    try {
      runList(closingActions_);
      return;
    } catch (const RunTimeErrorSignal& error) {
      writeLocatedReport(errorText(error.number), location);
    } catch (const std::bad_alloc&) {
      writeLocatedReport(errorText(ErrorNumber::OutOfMemory), location);
    }
  }
}

void Ends::runRestoring() {
  // Putting back has no failure of its own; nothing may keep the rest from being put back.
  for (const auto& action : restoringActions_) {
    try {
      action();
    } catch (...) {
    }
  }
}

void Ends::keyPrompt() {
  ReportLine prompt;
  prompt << lineEnd << keyPromptText;
  writeText(prompt.text());
  volatile int iterations = 0;
  for (int round = 0; round < keyPauseRounds; ++round) {
    for (int step = 0; step < keyPauseStepsPerRound; ++step) iterations = iterations + 1;
  }
  platform_.flushAndReadKey();
  writeText(lineEnd);
}

int Ends::locatedEnd(std::string_view text, ErrorLocation location) {
  try {
    runList(errorActions_);
  } catch (...) {
  }
  writeLocatedReport(text, location);
  runClosingReporting(location);
  if (inputIsConsole && outputIsConsole) keyPrompt();
  runRestoring();
  return 0;
}

int Ends::errorEnd(const RunTimeErrorSignal& error) {
  return locatedEnd(errorText(error.number), error.location);
}

int Ends::startUpFailureEnd(const StartUpFailureSignal& failure) {
  ReportLine report;
  report << lineEnd << failure.text << lineEnd;
  writeText(report.text());
  runClosingReporting(failure.location);
  runRestoring();
  return 0;
}

void Ends::closeForNormalEnd() {
  runList(closingActions_);
}

int Ends::normalEnd() {
  runRestoring();
  return 0;
}

void endRun(RunTime& rt, CallSite site) {
  const ServiceCall call(rt.callLocation, site);
  rt.ends.closeForNormalEnd();
  throw NormalEndSignal{};
}

}  // namespace korvante
