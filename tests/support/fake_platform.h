// A deterministic in-memory platform for the faults that a real machine cannot produce on
// demand: sharing violations, devices that are not ready, links, and a fault
// injected into the n-th file call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace korvante::testing {

class FakePlatform final : public Platform {
 public:
  struct File {
    std::vector<std::uint8_t> data;
    bool readOnly = false;
    bool shareLocked = false;  // another program holds it: every open is a sharing violation
    bool device = false;       // a device, which is no regular file: it has no length, no cut
  };
  // What a file of the fake keeps of its open.
  struct OpenFile {
    std::string path;
    AccessMode mode = AccessMode::ReadOnly;
    std::uint64_t position = 0;
    // A file a creation found there already: held as it is, only to be closed.
    bool held = false;
    // Written through: the output, a new file, or a device. A regular file that the program
    // only reads is opened for reading whatever access its open checked, as on every host.
    bool writable = false;
  };
  class FakeFile;

  FakePlatform();

  // --- settings and observations -------------------------------------------------
  std::string standardOutput;       // everything written to standard output
  std::vector<std::string> events;  // "stdout", "key", "break off", "break back", "close N" ...
  bool inputConsole = false;
  bool outputConsole = false;
  int keysRead = 0;
  bool breakOff = false;
  LocalDate today{2024, 3, 15};
  std::vector<std::string> environmentBlock;  // "NAME=value" entries, in order
  std::string workingDirectory = "/WORK";
  std::map<std::string, File> files;  // by full path
  // Names that lead to another file, as links do: full path of the name to the file's.
  std::map<std::string, std::string> links;
  std::set<std::string> directories;          // full paths; "/" and the working directory exist
  int openFiles = 0;                          // the files open now, each numbered from 5 on
  std::optional<std::uint64_t> diskCapacity;  // total bytes all files may hold
  int maxHandles = 16;

  // Fault injection: the file call numbered `failAtCall` (counting from 1) fails with
  // `failWith` without doing anything. `fileCalls` counts every file call made.
  int fileCalls = 0;
  int failAtCall = 0;
  PlatformError failWith = PlatformError::None;
  std::vector<std::size_t> writeSizes;  // the size of every write asked for
  struct ReadRequest {
    std::uint64_t position = 0;
    std::size_t size = 0;
    friend bool operator==(const ReadRequest&, const ReadRequest&) = default;
  };
  std::vector<ReadRequest> readRequests;  // the position and size of every read asked for
  // Another program changing a file under the run: called with its bytes before each read.
  std::function<void(std::vector<std::uint8_t>&)> beforeRead;
  // One entry per file call, in order: "create PATH", "open PATH", "close PATH", "read PATH",
  // "write PATH", "length PATH", "cut PATH". An open's check of the files opened before is no
  // call of its own.
  std::vector<std::string> fileCallLog;
  // The fake's own records (its logs, maps and file objects) are the test's memory, not the
  // run's: a test that counts the run's allocations is told where they begin (true) and end.
  std::function<void(bool)> ownRecords;

  // Full path of a name relative to the working directory, in the case given.
  std::string fullPathOf(std::string_view name) const;
  // The full path of the file a name reaches, through a link where one stands.
  std::string filePath(std::string_view name) const;
  std::string fileText(std::string_view name) const;
  // The number and the open of a file this platform opened.
  static int numberOf(const PlatformFile& file);
  static const OpenFile& openFileOf(const PlatformFile& file);

  // --- Platform ----------------------------------------------------------------
  void writeStandardOutput(std::span<const std::uint8_t> bytes) override;
  bool standardInputIsConsole() override { return inputConsole; }
  bool standardOutputIsConsole() override { return outputConsole; }
  void flushAndReadKey() override;
  void breakHandlingOff() override;
  void breakHandlingBack() override;
  LocalDate localDate() override { return today; }
  std::optional<std::string> environmentValue(std::string_view name) override;
  PlatformResult<std::string> fullPath(std::string_view name) override;
  OpenedFile createFile(std::string_view name) override;
  int runTrappingDivide(const std::function<int()>& body, const std::function<int()>&) override {
    return body();
  }

 protected:
  LookedAt lookAt(std::string_view name, const OpenIntent& intent) override;

 private:
  friend class FakeFile;
  class OwnRecords;
  class FakeLook;
  bool injectFault(PlatformError& error, std::string_view call, std::string_view path);
  FileIdentity identityOf(const std::string& path);
  // The condition of a name whose file is missing: its directory is there, or not.
  PlatformError missingFile(const std::string& path) const;
  OpenedFile newFile(const OpenFile& open);
  std::uint64_t storedBytes() const;
  int nextNumber_ = 5;
  std::map<std::string, std::uint64_t> fileIndexes_;  // by full path, numbered when first asked
};

}  // namespace korvante::testing
