// What a channel's open does after a failed platform call, decided in one place.
#include "runtime/platform_errors.h"

#include <gtest/gtest.h>

#include <string>

#include "support/platform_error_printer.h"

namespace korvante {
namespace {

using C = OpenCall;
using M = ChannelMode;
using P = PlatformError;
using E = ErrorNumber;

// Each row pairs one failed platform call with the step the open must take next. The name is what
// a failing row reports, so keep the names distinct.
struct DecisionCase {
  const char* name;
  FailedOpen failure;
  // This flag can change the answer for the same failure. A sharing violation raises
  // PermissionDenied with it and PathFileAccessError without it, while a denied creation raises
  // PathFileAccessError with it and TooManyFiles without it.
  bool extendedErrors;
  OpenStep step;
  E error;  // for Raise
};

// Rows sit in pairs that differ in one input, so a wrong branch shows up as one row of a pair. A
// missing file, for example, leads to CreateFile the first time, but to Raise once the failure
// says that the file was already created, which keeps the open from creating and retrying forever.
TEST(AfterFailedOpen, EveryCallAndConditionHasItsStep) {
  const DecisionCase cases[] = {
      {"denied with less access left",
       {C::Open, P::AccessDenied, M::RandomAccess, true},
       true,
       OpenStep::LessAccess,
       E::PathFileAccessError},
      {"write-protected with less access left",
       {C::Open, P::WriteProtected, M::RandomAccess, true},
       true,
       OpenStep::LessAccess,
       E::PathFileAccessError},
      {"write-protected at the last access",
       {C::Open, P::WriteProtected, M::SequentialOutput},
       true,
       OpenStep::Raise,
       E::PermissionDenied},
      {"missing file",
       {C::Open, P::FileNotFound, M::SequentialOutput},
       true,
       OpenStep::CreateFile,
       E::PathFileAccessError},
      {"missing again after its creation",
       {C::Open, P::FileNotFound, M::SequentialOutput, false, true},
       true,
       OpenStep::Raise,
       E::TooManyFiles},
      {"missing path",
       {C::Open, P::PathNotFound, M::RandomAccess},
       true,
       OpenStep::Raise,
       E::PathNotFound},
      {"sharing violation",
       {C::Open, P::SharingViolation, M::SequentialOutput},
       true,
       OpenStep::Raise,
       E::PermissionDenied},
      {"sharing violation without detail",
       {C::Open, P::SharingViolation, M::SequentialOutput},
       false,
       OpenStep::Raise,
       E::PathFileAccessError},
      {"no free handle, random",
       {C::Open, P::NoFreeHandle, M::RandomAccess},
       true,
       OpenStep::Raise,
       E::PathFileAccessError},
      {"no free handle, output",
       {C::Open, P::NoFreeHandle, M::SequentialOutput},
       true,
       OpenStep::Raise,
       E::TooManyFiles},
      {"not ready",
       {C::Open, P::NotReady, M::RandomAccess},
       true,
       OpenStep::Raise,
       E::DiskNotReady},
      {"full directory at the creation",
       {C::Create, P::DirectoryFull, M::RandomAccess},
       true,
       OpenStep::Raise,
       E::TooManyFiles},
      {"denied creation without detail",
       {C::Create, P::AccessDenied, M::RandomAccess},
       false,
       OpenStep::Raise,
       E::TooManyFiles},
      {"denied creation",
       {C::Create, P::AccessDenied, M::RandomAccess},
       true,
       OpenStep::Raise,
       E::PathFileAccessError},
      {"lock violation at the creation",
       {C::Create, P::LockViolation, M::SequentialOutput},
       true,
       OpenStep::Raise,
       E::PathFileAccessError},
      {"other at the creation, output",
       {C::Create, P::Other, M::SequentialOutput},
       true,
       OpenStep::Raise,
       E::TooManyFiles},
      {"write fault at the creation's close",
       {C::CloseCreated, P::WriteFault, M::RandomAccess},
       true,
       OpenStep::Raise,
       E::DeviceFault},
      {"other at the creation's close",
       {C::CloseCreated, P::Other, M::RandomAccess},
       true,
       OpenStep::Raise,
       E::PathFileAccessError},
  };
  for (const DecisionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The pair {5, 0} is the same for each row, so only the flag and the failure can change the
    // result.
    const NextOpenStep next = afterFailedOpen({{5, 0}, c.extendedErrors}, c.failure);
    // The casts make a mismatch print as two numbers, since the test framework has no text for a
    // scoped enum.
    EXPECT_EQ(static_cast<int>(next.step), static_cast<int>(c.step));
    // LessAccess and CreateFile carry no error to check. Their rows still fill in an error value,
    // but it is a placeholder and is not compared.
    if (c.step == OpenStep::Raise) {
      // Comparing the texts makes a mismatch readable, though two error numbers with the same text
      // would pass as equal.
      EXPECT_EQ(errorText(next.error), errorText(c.error));
    }
  }
}

}  // namespace
}  // namespace korvante
