// Output statements: texts, and numbers laid out through '#'-templates, to an output channel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/error_location.h"

namespace korvante {

struct RunTime;

enum class ItemEnd : std::uint8_t { Continue, LineEnd };

struct NumericField {
  int integerPositions = 0;
  bool hasPoint = false;
  int decimalPlaces = 0;
};

// The one statement in progress.
struct OutputStatement {
  bool active = false;
  std::uint8_t channelNumber = 0;
  std::optional<std::string> templateText;
  std::size_t templatePosition = 0;
  std::optional<NumericField> pendingField;
};

void beginOutput(RunTime& rt, CallSite site, std::int16_t channelNumber);
void setTemplate(RunTime& rt, CallSite site, std::string_view templateText);
void writeTextItem(RunTime& rt, CallSite site, std::string_view text, ItemEnd itemEnd);
void writeIntegerItem(RunTime& rt, CallSite site, std::int16_t value, ItemEnd itemEnd);
void writeRealItem(RunTime& rt, CallSite site, double value, ItemEnd itemEnd);
void endOutput(RunTime& rt, CallSite site);
// The error action: the statement in progress ends, nothing more of it is written.
void abandonOutput(RunTime& rt);

// `count` copies of the first byte of `text`.
std::string repeatChar(RunTime& rt, CallSite site, std::int16_t count, std::string_view text);

}  // namespace korvante
