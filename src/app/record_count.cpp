#include "app/record_count.h"

#include "app/call_sites.h"
#include "app/user_record.h"
#include "runtime/real_arithmetic.h"

namespace korvante {

std::int16_t recordCount(RunTime& rt, std::int32_t fileLength) {
  // The quotient is a real, so the count rounds rather than drops a partial record.
  const Real quotient = divide(rt, sites::recordCountQuotient, int32ToReal(fileLength),
                               int16ToReal(userRecordLength));
  return roundToInt16(rt, sites::recordCountToInteger, quotient);
}

}  // namespace korvante
