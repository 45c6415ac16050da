// What the companion tool korvante-users needs of its host beside the program's platform: a
// user file replaced whole, the UTF-8 text of its console, and its arguments as the
// platform's names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace korvante {

// Why a name reached no file, told apart where the program's condition is PathNotFound for
// them all (DOS had no links and no longer names).
enum class PathFault : std::uint8_t {
  None,
  MissingDirectory,  // a directory of its path does not exist
  LinkLoop,          // links that lead to each other, or more of them than a walk follows
  NotADirectory,     // a part of its path is a file, used as a directory
  NameTooLong,       // a part of its name is longer than the file system takes
};

// Whether `condition` says that a name reached no file, whose cause a host's `pathFault`
// tells.
constexpr bool reachedNoFile(PlatformError condition) {
  return condition == PlatformError::PathNotFound || condition == PlatformError::FileNotFound;
}

// A file call of the tool that failed: the program's condition, and its cause where the
// condition alone does not tell it.
struct ToolFileError {
  PlatformError condition = PlatformError::None;
  PathFault fault = PathFault::None;
  bool failed() const { return condition != PlatformError::None; }
};

// What a replacement of a user file came to.
struct ReplacementResult {
  ToolFileError error;
  // Without replacing: a file had the name, and nothing was changed.
  bool existed = false;
};

enum class OutputResult : std::uint8_t {
  Written,
  ReaderGone,  // a pipe whose reader has gone (`| head`), where the host's tools end quietly
  Failed,      // a full disk, a closed standard output, a failing device
};

// The tool's command line as its entry gets it: bytes on POSIX, wide characters on Windows,
// where the tool's entry is wmain.
#if defined(_WIN32)
using EntryCharacter = wchar_t;
#else
using EntryCharacter = char;
#endif

// The words after the tool's name, in the bytes the platform takes names in; or the first word
// that has no such bytes, in UTF-8, for its message.
struct ToolArguments {
  std::vector<std::string> words;
  std::optional<std::string> unnamable;
};

class ToolPlatform {
 public:
  virtual ~ToolPlatform() = default;

  // Writes `bytes` as the whole of the named file, found in any case, creating it when it is
  // missing. It is found as the program's open finds a file, and held by that open (for
  // output: its refusals, and no other writer) until the new one has its name. A reader sees
  // the old file or the whole new one, never a part: the new file is written beside the old
  // one in the directory the name reached, synced, and only then takes the name there. An
  // existing file is replaced only with `replace`; otherwise `existed` is set and nothing is
  // changed, even when another program makes the name at the same moment. A failure, or an
  // interrupt, terminate or hang-up signal, leaves nothing new behind. A device or FIFO is
  // written as it is. Every call is repeated when a signal interrupts it.
  virtual ReplacementResult replaceFile(std::string_view name, std::span<const std::uint8_t> bytes,
                                        bool replace) = 0;
  // What in the path of `name`, whose open found no file or no path, is at fault: None when
  // only its last part is missing.
  virtual PathFault pathFault(std::string_view name) = 0;

  // Writes UTF-8 text to standard output; anything but Written when it did not take it all,
  // so that the tool does not report success. On Windows, output that is no console gets
  // CR LF line ends, as the CSV has them.
  virtual OutputResult writeOutput(std::string_view text) = 0;
  // Writes UTF-8 text to standard error.
  virtual void writeError(std::string_view text) = 0;
  // A name in the platform's bytes as UTF-8 text.
  virtual std::string utf8Name(std::string_view name) = 0;
};

// The tool's host, defined by posix/ and win32/. It is made before the program's platform,
// so that it sees the standard handles and signal actions the tool was started with.
class HostToolPlatform final : public ToolPlatform {
 public:
  HostToolPlatform();
  HostToolPlatform(const HostToolPlatform&) = delete;
  HostToolPlatform& operator=(const HostToolPlatform&) = delete;

  ReplacementResult replaceFile(std::string_view name, std::span<const std::uint8_t> bytes,
                                bool replace) override;
  PathFault pathFault(std::string_view name) override;
  OutputResult writeOutput(std::string_view text) override;
  void writeError(std::string_view text) override;
  std::string utf8Name(std::string_view name) override;

  // The words of the command line after the tool's own name.
  ToolArguments arguments(int count, EntryCharacter** words);
  // The tool's exit status as the host ends it: after `readerGoneStatus`, as a tool that its
  // reader's going ended, where the host's tools end so (POSIX: by SIGPIPE, when it was
  // started at its default action). Called once the program's platform is gone.
  int end(int status, int readerGoneStatus);

 private:
  // POSIX: standard output was closed when the tool started, and SIGPIPE stood at its
  // default action.
  bool standardOutputClosed_ = false;
  bool endsBySigpipe_ = false;
};

}  // namespace korvante
