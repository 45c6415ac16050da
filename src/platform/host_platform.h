// The operating-system layer of the host the program was built for, declared once for both
// hosts: posix/ defines it on a POSIX system, win32/ on Windows. What it switches for as long as
// it stands (signal actions, the error mode) belongs to the process and is kept there.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace korvante {

class HostPlatform final : public Platform {
 public:
  HostPlatform();
  ~HostPlatform() override;
  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;

  void writeStandardOutput(std::span<const std::uint8_t> bytes) override;
  bool standardInputIsConsole() override;
  bool standardOutputIsConsole() override;
  void flushAndReadKey() override;
  void breakHandlingOff() override;
  void breakHandlingBack() override;
  LocalDate localDate() override;
  std::optional<std::string> environmentValue(std::string_view name) override;
  PlatformResult<std::string> fullPath(std::string_view name) override;
  OpenedFile createFile(std::string_view name) override;
  int runTrappingDivide(const std::function<int()>& body,
                        const std::function<int()>& onDivideTrap) override;

 protected:
  LookedAt lookAt(std::string_view name, const OpenIntent& intent) override;
};

// A file the host has open, declared once for both hosts as well. What the host keeps of it
// (descriptors, a handle, what its open learnt) is the host's own `State`.
class HostFile final : public PlatformFile {
 public:
  struct State;
  // `state` is made before anything is opened, so that a heap that gives no room for either
  // leaves nothing open.
  HostFile(const FileIdentity& identity, std::unique_ptr<State> state);
  ~HostFile() override;

  State& state() { return *state_; }

  PlatformResult<std::size_t> readAt(std::uint64_t position,
                                     std::span<std::uint8_t> destination) override;
  WriteResult write(std::span<const std::uint8_t> bytes) override;
  PlatformResult<std::uint64_t> length() override;
  PlatformError cutHere() override;
  PlatformError close() override;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace korvante
