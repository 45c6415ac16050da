// Test names for the cases of parameterised suites, so that a failing case names itself
// instead of showing its bytes.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace korvante::testing {

// A case's description as a test name: letters and digits as they are, every run of other
// characters one '_', none at either end.
inline std::string testNameOf(std::string_view description) {
  std::string name;
  bool gap = false;
  for (const char c : description) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
      gap = !name.empty();
      continue;
    }
    if (gap) name.push_back('_');
    gap = false;
    name.push_back(c);
  }
  return name;
}

// The name generator of a suite whose cases carry their description in `name`.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return testNameOf(info.param.name);
  }
};

}  // namespace korvante::testing
