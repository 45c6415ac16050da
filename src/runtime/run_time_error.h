// Numbered run-time errors, the run-time's own unnumbered failures, and how they are raised.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/error_location.h"

namespace korvante {

// The error numbers that the services of this system raise.
enum class ErrorNumber : std::uint8_t {
  IllegalFunctionCall = 5,
  Overflow = 6,
  OutOfMemory = 7,
  DivisionByZero = 11,
  TypeMismatch = 13,
  OutOfStringSpace = 14,
  DeviceTimeout = 24,
  DeviceFault = 25,
  OutOfPaper = 27,
  BadFileNameOrNumber = 52,
  BadFileMode = 54,
  FileAlreadyOpen = 55,
  DeviceIoError = 57,
  BadRecordLength = 59,
  DiskFull = 61,
  BadRecordNumber = 63,
  BadFileName = 64,
  TooManyFiles = 67,
  DeviceUnavailable = 68,
  PermissionDenied = 70,
  DiskNotReady = 71,
  DiskMediaError = 72,
  PathFileAccessError = 75,
  PathNotFound = 76,
};

// The number that a raised error carries for a named error.
constexpr std::uint8_t numberOf(ErrorNumber number) {
  return static_cast<std::uint8_t>(number);
}

// The message of an error number; "Unprintable error" for a number without a text.
std::string_view errorText(std::uint8_t number);
std::string_view errorText(ErrorNumber number);

// What a raised error carries to the end of the run. Only start-up catches these.
struct RunTimeErrorSignal {
  std::uint8_t number = 0;
  ErrorLocation location;
};

// A start-up check that failed: its text stands alone on its line, with no error number.
struct StartUpFailureSignal {
  std::string text;
  ErrorLocation location;
};

// Ends the run with the numbered error, located at the program's call in progress.
[[noreturn]] void raiseRunTimeError(const CallLocation& calls, std::uint8_t number);
[[noreturn]] void raiseRunTimeError(const CallLocation& calls, ErrorNumber number);

// Ends the run with the failure of a start-up check.
[[noreturn]] void raiseStartUpFailure(const CallLocation& calls, std::string_view text);

}  // namespace korvante
