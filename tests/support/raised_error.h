// Catching the error a service raises, for tests that check its number and location.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/error_location.h"
#include "runtime/run_time_error.h"

namespace korvante::testing {

// The error that `operation` raised, or nothing when it returned.
template <typename Operation>
std::optional<RunTimeErrorSignal> raisedBy(Operation&& operation) {
  try {
    std::forward<Operation>(operation)();
  } catch (const RunTimeErrorSignal& error) {
    return error;
  }
  return std::nullopt;
}

inline ErrorLocation locationOf(CallSite site) {
  return {programSegment, site.offset};
}

// The error report that standard output receives for `text` raised at the program's `site`.
inline std::string locatedReport(std::string_view text, CallSite site) {
  return "\r\n" + std::string(text) + " in module KORVANTE at address " +
         formatLocation(locationOf(site)) + "\r\n";
}

// Checks that `error` is the numbered error located at the program's call `site`.
inline void expectError(const std::optional<RunTimeErrorSignal>& error, ErrorNumber number,
                        CallSite site) {
  ASSERT_TRUE(error.has_value()) << "no error raised, expected " << errorText(number);
  EXPECT_EQ(errorText(error->number), errorText(number));
  EXPECT_EQ(error->number, numberOf(number));
  EXPECT_EQ(error->location, locationOf(site));
}

}  // namespace korvante::testing
