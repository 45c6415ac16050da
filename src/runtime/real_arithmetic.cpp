/*
 * Runs the pure real operations for the program's logic and turns the exception flags they report
 * into run-time errors. An operation that can report flags first sets up a ServiceCall for its
 * call site, then goes through checked, which runs the step and lets realArithmeticError judge its
 * flags. Masked flags are dropped and the result is returned. The integer conversions skip this
 * path, as they are exact.
 */
#include "runtime/real_arithmetic.h"

#include "runtime/ends.h"
#include "runtime/run_time.h"

namespace korvante {
namespace {

// Performs one pure step and ends the run when it met a trapped exception, so that its
// result is never used.
template <typename Step>
auto checked(const CallLocation& calls, Step step) {
  // Starts at zero because the steps only OR bits in.
  RealFlags flags = 0;
  const auto result = step(flags);
  if (const std::optional<ErrorNumber> error = realArithmeticError(flags)) {
    raiseRunTimeError(calls, *error);
  }
  return result;
}

}  // namespace

std::optional<ErrorNumber> realArithmeticError(RealFlags flags) {
  constexpr RealFlags knownExceptions = 0x3F;
  const RealFlags unknown = flags & ~knownExceptions;
  const RealFlags trapped = flags & trappedRealExceptions;
  // Invalid first: 0 ÷ 0 is an invalid operation, not a zero divide.
  if ((trapped & realInvalid) != 0) return ErrorNumber::Overflow;
  if ((trapped & realZeroDivide) != 0) return ErrorNumber::DivisionByZero;
  // An overflowing step also sets realInexact, giving 0x28; the trapped mask 0x0D leaves 0x08,
  // which selects this error.
  if ((trapped & realOverflow) != 0) return ErrorNumber::Overflow;
  if (unknown != 0) return ErrorNumber::IllegalFunctionCall;
  return std::nullopt;
}

Real add(RunTime& rt, CallSite site, Real a, Real b) {
  const ServiceCall call(rt.callLocation, site);
  return checked(rt.callLocation, [&](RealFlags& flags) { return realAdd(a, b, flags); });
}

Real subtract(RunTime& rt, CallSite site, Real a, Real b) {
  const ServiceCall call(rt.callLocation, site);
  return checked(rt.callLocation, [&](RealFlags& flags) { return realSubtract(a, b, flags); });
}

Real multiply(RunTime& rt, CallSite site, Real a, Real b) {
  const ServiceCall call(rt.callLocation, site);
  return checked(rt.callLocation, [&](RealFlags& flags) { return realMultiply(a, b, flags); });
}

// An infinity divided by zero sets no flag and returns an infinity.
Real divide(RunTime& rt, CallSite site, Real dividend, Real divisor) {
  const ServiceCall call(rt.callLocation, site);
  return checked(rt.callLocation,
                 [&](RealFlags& flags) { return realDivide(dividend, divisor, flags); });
}

// 2.5 gives 2, but 32767.5 ties up to the even 32768, which exceeds the limit and raises
// "Overflow".
std::int16_t roundToInt16(RunTime& rt, CallSite site, Real value) {
  const ServiceCall call(rt.callLocation, site);
  return checked(rt.callLocation, [&](RealFlags& flags) { return realToInt16(value, flags); });
}

// Underflow is masked, so a tiny value comes back as a subnormal or zero.
double storeToDouble(RunTime& rt, CallSite site, Real value) {
  const ServiceCall call(rt.callLocation, site);
  return checked(rt.callLocation, [&](RealFlags& flags) { return realToDouble(value, flags); });
}

Real loadDouble(RunTime& rt, CallSite site, double value) {
  const ServiceCall call(rt.callLocation, site);
  return checked(rt.callLocation, [&](RealFlags& flags) { return realFromDouble(value, flags); });
}

Real int16ToReal(std::int16_t value) {
  return realFromInt16(value);
}

Real int32ToReal(std::int32_t value) {
  return realFromInt32(value);
}

}  // namespace korvante
