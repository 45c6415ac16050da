/*
 * Turns a PlatformError into readable text for GoogleTest's failure messages. A switch supplies
 * the enumerator's name, and the printer falls back to the number for a value without one.
 * GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
 * enum.
 */
#include "support/platform_error_printer.h"

namespace korvante {
namespace {

const char* nameOf(PlatformError condition) {
  // There is no default label, so a compiler can warn when a new enumerator lacks its case.
  switch (condition) {
    case PlatformError::None:
      return "None";
    case PlatformError::PathNotFound:
      return "PathNotFound";
    case PlatformError::FileNotFound:
      return "FileNotFound";
    case PlatformError::NameTooLong:
      return "NameTooLong";
    case PlatformError::AccessDenied:
      return "AccessDenied";
    case PlatformError::SharingViolation:
      return "SharingViolation";
    case PlatformError::LockViolation:
      return "LockViolation";
    case PlatformError::DirectoryFull:
      return "DirectoryFull";
    case PlatformError::NoFreeHandle:
      return "NoFreeHandle";
    case PlatformError::DiskFull:
      return "DiskFull";
    case PlatformError::WriteProtected:
      return "WriteProtected";
    case PlatformError::UnknownUnit:
      return "UnknownUnit";
    case PlatformError::NotReady:
      return "NotReady";
    case PlatformError::UnknownMedia:
      return "UnknownMedia";
    case PlatformError::WriteFault:
      return "WriteFault";
    case PlatformError::DeviceFailure:
      return "DeviceFailure";
    case PlatformError::Other:
      return "Other";
  }
  // Reached by a value outside the listed enumerators, such as one cast from an integer.
  return nullptr;
}

}  // namespace

// Both forms stay distinct: a listed value prints as "DiskFull", the unlisted 200 as
// "PlatformError(200)".
void PrintTo(PlatformError condition, std::ostream* out) {
  if (const char* name = nameOf(condition)) {
    *out << name;
  } else {
    *out << "PlatformError(" << static_cast<int>(condition) << ")";
  }
}

}  // namespace korvante
