// Output statements: texts, and numbers laid out through '#'-templates, to an output channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/error_location.h"
#include "runtime/number_format.h"

namespace korvante {

struct RunTime;

// What follows an item: nothing, so that the line goes on, or the line end (which also ends
// the statement).
enum class ItemEnd : std::uint8_t { Continue, LineEnd };

// The one statement in progress; `active` is false between statements.
struct OutputStatement {
  bool active = false;
  std::uint8_t channelNumber = 0;
  std::optional<std::string> templateText;
  std::size_t templatePosition = 0;  // the first character not yet scanned
  std::optional<NumericField> pendingField;
};

// Starts a statement on an open output channel, 1 to `maxChannelNumber`, without a template.
void beginOutput(RunTime& rt, CallSite site, std::int16_t channelNumber);
// The template of the statement's numbers from here to the statement's end.
void setTemplate(RunTime& rt, CallSite site, std::string_view templateText);
// The bytes of `text` unchanged, then the item end.
void writeTextItem(RunTime& rt, CallSite site, std::string_view text, ItemEnd itemEnd);
// The number in the template's next field, with the literal text around it, then the item end.
void writeIntegerItem(RunTime& rt, CallSite site, std::int16_t value, ItemEnd itemEnd);
void writeRealItem(RunTime& rt, CallSite site, double value, ItemEnd itemEnd);
// Ends a statement whose last item ended with Continue; writes nothing.
void endOutput(RunTime& rt, CallSite site);
// The error action: the statement in progress ends, nothing more of it is written.
void abandonOutput(RunTime& rt);

// `count` copies of the first byte of `text`; an empty text or a negative count raises
// "Illegal function call".
std::string repeatChar(RunTime& rt, CallSite site, std::int16_t count, std::string_view text);

}  // namespace korvante
