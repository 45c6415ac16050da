#include "runtime/real_arithmetic.h"

#include "runtime/ends.h"
#include "runtime/run_time.h"

namespace korvante {
namespace {

// Ends the run when the step met a trapped exception.
void raiseTrapped(Ends& ends, RealFlags flags) {
  if (const std::optional<ErrorNumber> error = realArithmeticError(flags)) {
    raiseRunTimeError(ends, *error);
  }
}

}  // namespace

std::optional<ErrorNumber> realArithmeticError(RealFlags flags) {
  constexpr RealFlags knownExceptions = 0x3F;
  const RealFlags unknown = flags & ~knownExceptions;
  const RealFlags trapped = flags & trappedRealExceptions;
  // Invalid first: 0 ÷ 0 is an invalid operation, not a zero divide.
  if ((trapped & realInvalid) != 0) return ErrorNumber::Overflow;
  if ((trapped & realZeroDivide) != 0) return ErrorNumber::DivisionByZero;
  if ((trapped & realOverflow) != 0) return ErrorNumber::Overflow;
  if (unknown != 0) return ErrorNumber::IllegalFunctionCall;
  return std::nullopt;
}

Real add(RunTime& rt, CallSite site, Real a, Real b) {
  const ServiceCall call(rt.ends, site);
  RealFlags flags = 0;
  const Real sum = realAdd(a, b, flags);
  raiseTrapped(rt.ends, flags);
  return sum;
}

Real subtract(RunTime& rt, CallSite site, Real a, Real b) {
  const ServiceCall call(rt.ends, site);
  RealFlags flags = 0;
  const Real difference = realSubtract(a, b, flags);
  raiseTrapped(rt.ends, flags);
  return difference;
}

Real multiply(RunTime& rt, CallSite site, Real a, Real b) {
  const ServiceCall call(rt.ends, site);
  RealFlags flags = 0;
  const Real product = realMultiply(a, b, flags);
  raiseTrapped(rt.ends, flags);
  return product;
}

Real divide(RunTime& rt, CallSite site, Real dividend, Real divisor) {
  const ServiceCall call(rt.ends, site);
  RealFlags flags = 0;
  const Real quotient = realDivide(dividend, divisor, flags);
  raiseTrapped(rt.ends, flags);
  return quotient;
}

std::int16_t roundToInt16(RunTime& rt, CallSite site, Real value) {
  const ServiceCall call(rt.ends, site);
  RealFlags flags = 0;
  const std::int16_t integer = realToInt16(value, flags);
  raiseTrapped(rt.ends, flags);
  return integer;
}

double storeToDouble(RunTime& rt, CallSite site, Real value) {
  const ServiceCall call(rt.ends, site);
  RealFlags flags = 0;
  const double stored = realToDouble(value, flags);
  raiseTrapped(rt.ends, flags);
  return stored;
}

Real loadDouble(RunTime& rt, CallSite site, double value) {
  const ServiceCall call(rt.ends, site);
  RealFlags flags = 0;
  const Real loaded = realFromDouble(value, flags);
  raiseTrapped(rt.ends, flags);
  return loaded;
}

Real int16ToReal(std::int16_t value) {
  return realFromInt16(value);
}

Real int32ToReal(std::int32_t value) {
  return realFromInt32(value);
}

}  // namespace korvante
