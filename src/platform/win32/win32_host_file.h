// What Windows keeps of a file the run has open: the handle it owns.
#pragma once

#include <windows.h>

#include <utility>

#include "platform/host_platform.h"

namespace korvante {

// A handle of the Win32 file API that closes itself when it goes, unless it was closed before.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  // Takes a handle as CreateFileW gives it: INVALID_HANDLE_VALUE for none.
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  OwnedHandle(OwnedHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      static_cast<void>(close());
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  ~OwnedHandle() { static_cast<void>(close()); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // Closes the handle; false when CloseHandle failed, which lets the handle go all the same.
  bool close() { return !valid() || ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)); }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// What Windows keeps of a file the run has open: the handle it owns. A file that is not
// regular (a device, a pipe, a console) has no length and is never cut.
struct HostFile::State {
  explicit State(OwnedHandle owned) : handle(std::move(owned)) {}

  OwnedHandle handle;
};

}  // namespace korvante
