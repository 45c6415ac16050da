/*
 * Checks that GoogleTest prints a PlatformError by its enumerator's name, and a value without a
 * name, such as 200, as a number in PlatformError(200).
 */
#include "support/platform_error_printer.h"

#include <gtest/gtest.h>

namespace korvante {
namespace {

TEST(PlatformErrorPrinter, ShowsTheConditionsName) {
  EXPECT_EQ(::testing::PrintToString(PlatformError::SharingViolation), "SharingViolation");
  EXPECT_EQ(::testing::PrintToString(PlatformError::None), "None");
  EXPECT_EQ(::testing::PrintToString(PlatformError::Other), "Other");
  EXPECT_EQ(::testing::PrintToString(static_cast<PlatformError>(200)), "PlatformError(200)");
}

}  // namespace
}  // namespace korvante
