// The Win32 platform's environment and error mode.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "platform/host_platform.h"

namespace korvante {
namespace {

// Sets a variable of this process while it lives.
class Variable {
 public:
  Variable(const wchar_t* name, const wchar_t* value) : name_(name) {
    ::SetEnvironmentVariableW(name, value);
  }
  ~Variable() { ::SetEnvironmentVariableW(name_, nullptr); }
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

 private:
  const wchar_t* name_;
};

TEST(Win32Environment, NamesInCapitalsValuesInTheOemCodePage) {
  const Variable mixed(L"korvante_Test", L"Mixed = Value");
  const Variable accented(L"KORVANTE_OEM", L"caf\u00e9 \u2591");
  HostPlatform platform;
  EXPECT_EQ(platform.environmentValue("KORVANTE_TEST"), "Mixed = Value");
  EXPECT_EQ(platform.environmentValue("KORVANTE_NONE"), std::nullopt);
  // The per-drive directories of cmd.exe ("=C:=C:\DATA") were never part of the environment.
  EXPECT_EQ(platform.environmentValue(""), std::nullopt);
  if (::GetOEMCP() != 437) {
    GTEST_SKIP() << "the OEM code page here is " << ::GetOEMCP() << ", not 437 as assumed";
  }
  EXPECT_EQ(platform.environmentValue("KORVANTE_OEM"), "caf\x82 \xB0");
}

// The error mode belongs to the process: it stays switched while any platform stands, in
// whatever order they go, and comes back as it was with the last.
TEST(Win32ErrorMode, SwitchedWhilePlatformsStandAndBackAfterTheLast) {
  const UINT before = ::GetErrorMode();
  const UINT outside = before & ~static_cast<UINT>(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  ::SetErrorMode(outside);
  auto first = std::make_unique<HostPlatform>();
  auto second = std::make_unique<HostPlatform>();
  const UINT switched = ::GetErrorMode();
  EXPECT_EQ(switched & SEM_FAILCRITICALERRORS, static_cast<UINT>(SEM_FAILCRITICALERRORS));
  first.reset();
  EXPECT_EQ(::GetErrorMode(), switched);
  second.reset();
  EXPECT_EQ(::GetErrorMode(), outside);
  ::SetErrorMode(before);
}

}  // namespace
}  // namespace korvante
