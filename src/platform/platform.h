// The operating-system services the run-time support stands on, in the program's terms: a few
// system-wide services, and an object per open file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform_error.h"

namespace korvante {

// The access DOS's open asks for.
enum class AccessMode : std::uint8_t { ReadWrite, WriteOnly, ReadOnly };

// A result with the condition that stopped it; `value` is meaningful only without an error.
template <typename T>
struct PlatformResult {
  T value{};
  PlatformError error = PlatformError::None;
  bool ok() const { return error == PlatformError::None; }
};

// How much of a write the file system took, and why it took no more when it says why.
struct WriteResult {
  std::size_t written = 0;
  PlatformError error = PlatformError::None;
};

// The condition a write of `asked` bytes ends with: its own, else DiskFull when the file
// system took fewer bytes (nothing or a part) without saying why, as DOS reported it.
constexpr PlatformError writeCondition(const WriteResult& result, std::size_t asked) {
  if (result.error != PlatformError::None) return result.error;
  return result.written < asked ? PlatformError::DiskFull : PlatformError::None;
}

// A file as the file system knows it, whatever name or link reached it (device and inode;
// volume serial and file index), and whether it is a regular file: devices, FIFOs and
// terminals hold no data to lose.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool regularFile = false;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What the program does with a file once it is open.
enum class FileUse : std::uint8_t {
  // Read by records: checked as DOS checked the open's access, opened for reading only.
  Reading,
  // Written from its start through the output buffer; the access is WriteOnly.
  Output,
};

// What an open asks for, and what the run has opened before.
struct OpenIntent {
  AccessMode access = AccessMode::ReadOnly;
  FileUse use = FileUse::Reading;
  // Every regular file this run has opened, under whatever name and in whatever mode.
  std::span<const FileIdentity> openedBefore;
};

// What a creation asks of a file it finds already there: nothing but to hold it as it is until
// it is closed.
inline constexpr OpenIntent holdingOnly{AccessMode::ReadOnly, FileUse::Reading, {}};

// What a host's look at the entry a name reaches finds, before any access to it is taken.
struct EntryFacts {
  FileIdentity identity;
  bool directory = false;
  // DOS's read-only attribute, or the owner-write bit that stands for it.
  bool readOnlyAttribute = false;
  // A name for another file (a symbolic link or junction) that the look took as itself.
  bool nameForAnotherFile = false;
  // The entry stands in a world-writable sticky directory (as /tmp).
  bool inSharedDirectory = false;
  // ... and is a file, a FIFO or a link that neither the runner nor the directory's owner owns.
  bool ownedByAnotherThere = false;
  // The names the file has in the file system (hard links).
  std::uint64_t names = 1;
};

// No output open may reach a file that the run opened before: DOS had no links, and a link
// must never let the report land on the user file. Only a regular file holds data to lose.
constexpr bool refusedAsOpenedBefore(const OpenIntent& intent, const FileIdentity& file) {
  return intent.use == FileUse::Output && file.regularFile &&
         std::find(intent.openedBefore.begin(), intent.openedBefore.end(), file) !=
             intent.openedBefore.end();
}

// DOS's read-only attribute refused writing to everyone, root included.
constexpr bool refusedAsReadOnly(AccessMode access, bool readOnlyAttribute) {
  return readOnlyAttribute && access != AccessMode::ReadOnly;
}

// Another user's plant in a shared directory, which no open follows, writes or reads: an entry
// another user owns there, and a regular file with more than one name there whoever owns it
// (nobody can tell who made a hard link, and where the kernel's protected_hardlinks is off
// anyone can link any file there). DOS had no links, so no stored job relies on one there.
constexpr bool refusedAsPlant(const EntryFacts& entry) {
  return (entry.inSharedDirectory && entry.ownedByAnotherThere) ||
         (entry.inSharedDirectory && entry.identity.regularFile && entry.names > 1);
}

// The one decision of every open, on what the look found: the condition that refuses
// `intent` on `entry`, None when no rule does. One line per rule.
constexpr PlatformError openRefusal(const OpenIntent& intent, const EntryFacts& entry) {
  const bool refused = entry.directory ||           // a directory is no file
                       entry.nameForAnotherFile ||  // nothing goes through a name for another
                       refusedAsPlant(entry) ||
                       refusedAsReadOnly(intent.access, entry.readOnlyAttribute) ||
                       refusedAsOpenedBefore(intent, entry.identity);
  return refused ? PlatformError::AccessDenied : PlatformError::None;
}

// A file the run has open, as its open found it. Every call repeats itself when a signal
// interrupts it; none reports that.
class PlatformFile {
 public:
  explicit PlatformFile(const FileIdentity& identity) : identity_(identity) {}
  // A file not closed yet is closed, and what its close says is not heard.
  virtual ~PlatformFile() = default;
  PlatformFile(const PlatformFile&) = delete;
  PlatformFile& operator=(const PlatformFile&) = delete;

  // The file the open reached, learnt at the open.
  const FileIdentity& identity() const { return identity_; }
  // One read of up to `destination.size()` bytes from `position`; fewer only at the end of
  // the file. The position of the writes does not move.
  virtual PlatformResult<std::size_t> readAt(std::uint64_t position,
                                             std::span<std::uint8_t> destination) = 0;
  // Writes at the current position and moves it on; a short count comes with its reason when
  // the host gives one (`writeCondition` tells the rest).
  virtual WriteResult write(std::span<const std::uint8_t> bytes) = 0;
  // The length of the file in bytes (0 for a device); the position is unchanged.
  virtual PlatformResult<std::uint64_t> length() = 0;
  // Cuts a file at its current position; a device, a FIFO, a terminal and (on POSIX) standard
  // output's or error's file are left alone.
  virtual PlatformError cutHere() = 0;
  // Closes the file; nothing but the destructor may follow.
  virtual PlatformError close() = 0;

 private:
  FileIdentity identity_;
};

// An open's file, or the condition that refused it.
using OpenedFile = PlatformResult<std::unique_ptr<PlatformFile>>;

// The entry a host looked at for an open, holding what it needs to take access to that same
// file later, whatever becomes of the name in between.
class LookedEntry {
 public:
  explicit LookedEntry(const EntryFacts& facts) : facts_(facts) {}
  // Lets go of what the look holds.
  virtual ~LookedEntry() = default;
  LookedEntry(const LookedEntry&) = delete;
  LookedEntry& operator=(const LookedEntry&) = delete;

  const EntryFacts& facts() const { return facts_; }
  // Takes the access `intent` asks for on the file that was looked at, once; the refusals
  // are decided before. A heap that gives no room for the file object leaves nothing open.
  virtual OpenedFile take(const OpenIntent& intent) = 0;

 private:
  EntryFacts facts_;
};

// A look's entry, or the condition that found none.
using LookedAt = PlatformResult<std::unique_ptr<LookedEntry>>;

// The rest of every open once the host has looked: `openRefusal` decides on what `entry`
// found, then the access `intent` asks for is taken. `entry` stays the caller's.
OpenedFile openLooked(LookedEntry& entry, const OpenIntent& intent);

struct LocalDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Writes bytes to standard output; never fails, whatever standard output is.
  virtual void writeStandardOutput(std::span<const std::uint8_t> bytes) = 0;
  // Whether standard input / standard output is the terminal.
  virtual bool standardInputIsConsole() = 0;
  virtual bool standardOutputIsConsole() = 0;
  // Discards every key typed so far, then waits for one key, without echo and without
  // signal processing; returns at once when no key can come (end of input).
  virtual void flushAndReadKey() = 0;
  // Switches off the reaction to the break key (Control-C) and puts it back as it was.
  virtual void breakHandlingOff() = 0;
  virtual void breakHandlingBack() = 0;
  // Today's date in the process's time zone.
  virtual LocalDate localDate() = 0;
  // The value of the first entry of the environment block named `name`, nullopt when none is;
  // nothing but the answer is copied.
  virtual std::optional<std::string> environmentValue(std::string_view name) = 0;

  // Every call below repeats itself when a signal interrupts it; none reports that. A heap
  // that gives no room for a file object leaves nothing open.
  // The host's full path of a name, in the host's syntax: a relative name joined to the current
  // directory (and drive), "." and ".." resolved, no trailing separator but the root's; links
  // are not followed and the file need not exist. NameTooLong past the host's limit.
  virtual PlatformResult<std::string> fullPath(std::string_view name) = 0;
  // Creates the named file empty where the name itself stands, never through a link (a link
  // there is AccessDenied), with ordinary attributes: writable by its owner whatever the
  // host's default mask; an existing file is left as it is. The file is only closed.
  virtual OpenedFile createFile(std::string_view name) = 0;
  // Opens an existing file, position at its start, as DOS would have: the host looks at the
  // entry the name reaches (`lookAt`), `openRefusal` decides on what it found, and only then
  // does the host take the access (`LookedEntry::take`).
  OpenedFile openFile(std::string_view name, const OpenIntent& intent);

  // Runs `body`; when the processor's divide-error trap strikes inside it, abandons it and
  // returns `onDivideTrap()` instead. The trap is gone when this returns; start-up takes
  // the ends only then, so that a second trap cannot start an end again.
  virtual int runTrappingDivide(const std::function<int()>& body,
                                const std::function<int()>& onDivideTrap) = 0;

 protected:
  // Looks at the entry an open of `name` with `intent` reaches, taking no access to it:
  // - the name takes its entry by `SpellingChoice`;
  // - a name for another file is followed, and on a host that tells them apart looked at as
  //   itself when the intent writes;
  // - a directory's look may fail itself with AccessDenied.
  // The look's take:
  // - is refused wherever DOS's open with the access would be;
  // - on a write-protected disk it opens, and its first write or cut fails with WriteProtected;
  // - Output: SharingViolation while another program has the file open for output, and it
  //   holds the file so until closed.
  // What a host adds to these is said in its own files.
  virtual LookedAt lookAt(std::string_view name, const OpenIntent& intent) = 0;
};

}  // namespace korvante
