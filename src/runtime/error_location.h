// Where in the program's own logic a failing service was called.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace korvante {

// The place of one call of a run-time service (or of one arithmetic step) in the program's
// logic. Each place has its own fixed offset, the same in every run and on every host.
struct CallSite {
  std::uint16_t offset = 0;
};

struct ErrorLocation {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  friend bool operator==(const ErrorLocation&, const ErrorLocation&) = default;
};

// The segment the program's code is taken to be loaded at. No host of this system has segments,
// so every location names this one.
inline constexpr std::uint16_t programSegment = 0x1000;

// "SSSS:OOOO" in upper-case hexadecimal, built in place for the error end.
std::array<char, 9> locationText(ErrorLocation location);
std::string formatLocation(ErrorLocation location);

// The program's call of a service in progress: the outermost service entry marks it, and the
// errors raised until that service returns are located there.
class CallLocation {
 public:
  void enterService(CallSite site);
  void leaveService();
  // Forgets the services in progress, whose ends a jump out of the divide trap skipped.
  void leaveAll() { serviceDepth_ = 0; }
  ErrorLocation location() const { return location_; }

 private:
  ErrorLocation location_;
  int serviceDepth_ = 0;
};

// Marks the program's call of a service for the time the service runs; calls of services
// from inside it keep the outer mark.
class ServiceCall {
 public:
  ServiceCall(CallLocation& calls, CallSite site) : calls_(calls) { calls_.enterService(site); }
  ~ServiceCall() { calls_.leaveService(); }
  ServiceCall(const ServiceCall&) = delete;
  ServiceCall& operator=(const ServiceCall&) = delete;

 private:
  CallLocation& calls_;
};

}  // namespace korvante
