// Real arithmetic as the program's logic sees it: the pure real type under the run's
// floating-point settings, where a trapped exception ends the run at the step that caused it.
#pragma once

#include <cstdint>
#include <optional>

#include "runtime/error_location.h"
#include "runtime/real.h"
#include "runtime/run_time_error.h"

namespace korvante {

struct RunTime;

// The x87 control word of the whole run: invalid operation, zero divide and overflow trapped;
// denormal operand, underflow and precision masked; 64-bit precision; round to nearest even;
// affine infinities.
inline constexpr std::uint16_t floatingPointControl = 0x1332;

// The real type knows one precision and one rounding: 64 bits, to nearest.
static_assert((floatingPointControl & 0x0F00) == 0x0300);

// The exceptions whose mask bit is clear.
inline constexpr RealFlags trappedRealExceptions = ~RealFlags{floatingPointControl} & 0x3Fu;

// The run-time error a step's flags call for: an invalid operation or an overflow is
// "Overflow", a zero divide "Division by zero", a flag for a fault the arithmetic has no name
// for "Illegal function call"; masked exceptions call for none.
std::optional<ErrorNumber> realArithmeticError(RealFlags flags);

// The steps of the program's logic, each located at its call site. A trapped exception
// raises its error before the result could be used; none of them returns then.
Real add(RunTime& rt, CallSite site, Real a, Real b);
Real subtract(RunTime& rt, CallSite site, Real a, Real b);
Real multiply(RunTime& rt, CallSite site, Real a, Real b);
Real divide(RunTime& rt, CallSite site, Real dividend, Real divisor);

// The nearest integer, ties to even; "Overflow" outside -32768..32767, for infinities and NaNs.
std::int16_t roundToInt16(RunTime& rt, CallSite site, Real value);

// Storing a real to a double variable rounds it to 53 bits; a result too large is "Overflow".
double storeToDouble(RunTime& rt, CallSite site, Real value);

// Loading a double variable is exact; a signalling NaN is an invalid operation.
Real loadDouble(RunTime& rt, CallSite site, double value);

// Exact, so they never fail.
Real int16ToReal(std::int16_t value);
Real int32ToReal(std::int32_t value);

}  // namespace korvante
