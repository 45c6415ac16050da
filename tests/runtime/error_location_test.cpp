/*
 * Checks that formatLocation pads both halves with zeros to four digits and writes hex letters in
 * upper case.
 */
#include "runtime/error_location.h"

#include <gtest/gtest.h>

namespace korvante {
namespace {

TEST(FormatLocation, FourUpperCaseHexDigitsEach) {
  EXPECT_EQ(formatLocation({0x1000, 0x00AF}), "1000:00AF");
  EXPECT_EQ(formatLocation({0, 0}), "0000:0000");
  EXPECT_EQ(formatLocation({0xFFFF, 0xABCD}), "FFFF:ABCD");
}

}  // namespace
}  // namespace korvante
