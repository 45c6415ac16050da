#include "runtime/formatted_output.h"

#include <new>
#include <optional>

#include "runtime/channels.h"
#include "runtime/digit_string.h"
#include "runtime/ends.h"
#include "runtime/run_time.h"
#include "runtime/run_time_error.h"
#include "runtime/standard_output.h"
#include "runtime/template_scan.h"

namespace korvante {
namespace {

// The statement's channel, looked up again for every item: a channel closed in between
// is not written to.
FileChannel& statementChannel(RunTime& rt) {
  FileChannel* channel = rt.output.active ? rt.channels.find(rt.output.channelNumber) : nullptr;
  if (channel == nullptr) raiseRunTimeError(rt.callLocation, ErrorNumber::BadFileNameOrNumber);
  return *channel;
}

// Bytes go one by one to the channel; its width is `unlimitedWidth` everywhere in this system,
// so a line is never broken.
void writeBytes(RunTime& rt, FileChannel& channel, std::string_view bytes) {
  for (const char c : bytes) writeByte(rt, channel, static_cast<std::uint8_t>(c));
}

// Scans on from the template position: writes the literal text up to the next field and
// makes that field pending, or, at the end of the template, goes back to its start.
void scanOn(RunTime& rt, FileChannel& channel) {
  OutputStatement& out = rt.output;
  const TemplateScan scan = scanTemplate(*out.templateText, out.templatePosition);
  writeBytes(rt, channel, scan.literal);
  if (scan.stop == ScanStop::FieldTooWide) {
    raiseRunTimeError(rt.callLocation, ErrorNumber::IllegalFunctionCall);
  }
  out.pendingField = scan.stop == ScanStop::Field ? std::optional(scan.field) : std::nullopt;
  out.templatePosition = scan.next;
}

void finishItem(RunTime& rt, FileChannel& channel, ItemEnd itemEnd) {
  if (itemEnd == ItemEnd::Continue) return;
  writeBytes(rt, channel, lineEnd);
  rt.output = {};
}

void writeNumericItem(RunTime& rt, const DigitString& number, ItemEnd itemEnd) {
  FileChannel& channel = statementChannel(rt);
  OutputStatement& out = rt.output;
  if (!out.templateText || out.templateText->empty()) {
    raiseRunTimeError(rt.callLocation, ErrorNumber::IllegalFunctionCall);
  }
  if (!out.pendingField) {
    out.templatePosition = 0;
    scanOn(rt, channel);
    if (!out.pendingField) raiseRunTimeError(rt.callLocation, ErrorNumber::IllegalFunctionCall);
  }
  const NumericField field = *out.pendingField;
  out.pendingField.reset();
  writeBytes(rt, channel, formatNumber(field, number));
  // The text after the field belongs to this item, also when the line goes on.
  scanOn(rt, channel);
  finishItem(rt, channel, itemEnd);
}

}  // namespace

void beginOutput(RunTime& rt, CallSite site, std::int16_t channelNumber) {
  const ServiceCall call(rt.callLocation, site);
  FileChannel* channel = rt.channels.find(channelNumber);
  if (channel == nullptr) raiseRunTimeError(rt.callLocation, ErrorNumber::BadFileNameOrNumber);
  // Only an output channel takes bytes; a record channel is the wrong mode, not a bad number.
  if (channel->channelMode != ChannelMode::SequentialOutput) {
    raiseRunTimeError(rt.callLocation, ErrorNumber::BadFileMode);
  }
  rt.output = {};
  rt.output.active = true;
  rt.output.channelNumber = channel->channelNumber;
}

void setTemplate(RunTime& rt, CallSite site, std::string_view templateText) {
  const ServiceCall call(rt.callLocation, site);
  rt.output.templateText.emplace(templateText);
  rt.output.templatePosition = 0;
  rt.output.pendingField.reset();
}

void writeTextItem(RunTime& rt, CallSite site, std::string_view text, ItemEnd itemEnd) {
  const ServiceCall call(rt.callLocation, site);
  FileChannel& channel = statementChannel(rt);
  writeBytes(rt, channel, text);
  finishItem(rt, channel, itemEnd);
}

void writeIntegerItem(RunTime& rt, CallSite site, std::int16_t value, ItemEnd itemEnd) {
  const ServiceCall call(rt.callLocation, site);
  writeNumericItem(rt, integerToDigits(value), itemEnd);
}

void writeRealItem(RunTime& rt, CallSite site, double value, ItemEnd itemEnd) {
  const ServiceCall call(rt.callLocation, site);
  writeNumericItem(rt, realToDigits(value), itemEnd);
}

void endOutput(RunTime& rt, CallSite site) {
  const ServiceCall call(rt.callLocation, site);
  rt.output = {};
}

void abandonOutput(RunTime& rt) {
  rt.output = {};
}

std::string repeatChar(RunTime& rt, CallSite site, std::int16_t count, std::string_view text) {
  const ServiceCall call(rt.callLocation, site);
  if (text.empty() || count < 0) {
    raiseRunTimeError(rt.callLocation, ErrorNumber::IllegalFunctionCall);
  }
  // Running out of memory for the new text is the program's own error, as for every text.
  try {
    return std::string(static_cast<std::size_t>(count), text.front());
  } catch (const std::bad_alloc&) {
    raiseRunTimeError(rt.callLocation, ErrorNumber::OutOfStringSpace);
  }
}

}  // namespace korvante
