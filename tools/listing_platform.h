// The host seen by a run that only looks: the user file that the tool opened for reading, the
// report kept in memory, no console, no environment and a chosen date. The program's own run
// on it gives the records it reads and the report or error it would end with, and changes
// nothing on the host.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace korvante::tools {

// What the run's calls on the user file came to.
struct UserFileNotes {
  // The condition of the first failing call, None while every call worked.
  PlatformError error = PlatformError::None;
  // How many bytes the last read gave: all of a record but the file's last.
  std::size_t lastReadLength = 0;
};

class ListingPlatform final : public Platform {
 public:
  // `userFile` is open for reading on `host`. The run's first open for reading is given it
  // and closes it; when the run never opens it, the listing platform's end closes it.
  ListingPlatform(Platform& host, std::unique_ptr<PlatformFile> userFile, const LocalDate& today)
      : host_(host), userFile_(std::move(userFile)), today_(today) {}
  // The user file the run holds notes into this platform, which is therefore never moved.
  ListingPlatform(const ListingPlatform&) = delete;
  ListingPlatform& operator=(const ListingPlatform&) = delete;

  // What the run wrote to standard output: the error report, empty after a good run.
  const std::string& standardOutput() const { return standardOutput_; }
  // The report as the run wrote it, empty when the run ended before writing it.
  const std::string& report() const { return report_; }
  const UserFileNotes& userFileNotes() const { return userFileNotes_; }

  void writeStandardOutput(std::span<const std::uint8_t> bytes) override {
    standardOutput_.append(bytes.begin(), bytes.end());
  }
  bool standardInputIsConsole() override { return false; }
  bool standardOutputIsConsole() override { return false; }
  void flushAndReadKey() override {}
  void breakHandlingOff() override {}
  void breakHandlingBack() override {}
  LocalDate localDate() override { return today_; }
  std::optional<std::string> environmentValue(std::string_view) override { return {}; }
  // The run's names then stand for the two files wherever the tool runs.
  PlatformResult<std::string> fullPath(std::string_view name) override {
    std::string path = "/";
    path.append(name);
    return {std::move(path)};
  }
  // Both files exist for the run, so nothing is ever created.
  OpenedFile createFile(std::string_view) override {
    return {nullptr, PlatformError::AccessDenied};
  }
  int runTrappingDivide(const std::function<int()>& body,
                        const std::function<int()>& onDivideTrap) override {
    return host_.runTrappingDivide(body, onDivideTrap);
  }

 protected:
  // The output open is the report's; the first open for reading is the user file's, and every
  // later one is refused. Neither is a file of the host's, so no rule refuses it.
  LookedAt lookAt(std::string_view name, const OpenIntent& intent) override;

 private:
  Platform& host_;
  std::unique_ptr<PlatformFile> userFile_;  // until the run opens it
  LocalDate today_;
  std::string standardOutput_;
  std::string report_;
  UserFileNotes userFileNotes_;
};

}  // namespace korvante::tools
