/*
 * Keeps files, directories and links in maps keyed by full path and answers the platform calls
 * from them. An open takes two steps: lookAt resolves the name and gathers the entry's facts, then
 * take on the FakeLook makes the FakeFile through newFile, where the handle limit applies;
 * createFile does its work in one. File calls pass through injectFault before they touch stored
 * bytes, so failing calls are counted and logged too. FakeFile and FakeLook refer back to the
 * platform, which must outlive them.
 */
#include "support/fake_platform.h"

#include <algorithm>
#include <utility>

#include "platform/posix_path_syntax.h"

namespace korvante::testing {

// Marks the fake's own bookkeeping for as long as it stands.
class FakePlatform::OwnRecords {
 public:
  explicit OwnRecords(FakePlatform& platform) : platform_(platform) {
    if (platform_.ownRecords) platform_.ownRecords(true);
  }
  // Being a destructor, this also reports the end on early returns, and only after the return
  // value has been built.
  ~OwnRecords() {
    if (platform_.ownRecords) platform_.ownRecords(false);
  }
  OwnRecords(const OwnRecords&) = delete;
  OwnRecords& operator=(const OwnRecords&) = delete;

 private:
  FakePlatform& platform_;
};

FakePlatform::FakePlatform() {
  // With these two present, a missing file in either is FileNotFound rather than PathNotFound.
  // Changing workingDirectory later does not add the new one here.
  directories = {"/", workingDirectory};
}

std::string FakePlatform::fullPathOf(std::string_view name) const {
  auto path = joinedPosixPath(workingDirectory, name);
  // A name that cannot be joined still gets a path here, by plain concatenation, where fullPath
  // answers NameTooLong.
  return path ? std::move(*path) : workingDirectory + "/" + std::string(name);
}

std::string FakePlatform::filePath(std::string_view name) const {
  const std::string path = fullPathOf(name);
  const auto link = links.find(path);
  // One link is followed and its target taken as stored, so targets must be full paths of files,
  // not further links.
  return link == links.end() ? path : link->second;
}

std::string FakePlatform::fileText(std::string_view name) const {
  // Looks under the name's own path without following a link; a missing file and an empty one both
  // give an empty string.
  const auto found = files.find(fullPathOf(name));
  if (found == files.end()) return {};
  return {found->second.data.begin(), found->second.data.end()};
}

void FakePlatform::writeStandardOutput(std::span<const std::uint8_t> bytes) {
  const OwnRecords own(*this);
  standardOutput.append(bytes.begin(), bytes.end());
  events.emplace_back("stdout " + std::string(bytes.begin(), bytes.end()));
}

void FakePlatform::flushAndReadKey() {
  const OwnRecords own(*this);
  ++keysRead;
  events.emplace_back("key");
}

void FakePlatform::breakHandlingOff() {
  const OwnRecords own(*this);
  breakOff = true;
  events.emplace_back("break off");
}

void FakePlatform::breakHandlingBack() {
  const OwnRecords own(*this);
  breakOff = false;
  events.emplace_back("break back");
}

std::optional<std::string> FakePlatform::environmentValue(std::string_view name) {
  for (const std::string& entry : environmentBlock) {
    // The size test keeps the index in range, and the '=' test stops PATH from matching PATHEXT=x.
    // An entry "A=" yields an empty value, not nullopt.
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

PlatformResult<std::string> FakePlatform::fullPath(std::string_view name) {
  auto path = joinedPosixPath(workingDirectory, name);
  if (!path) return {{}, PlatformError::NameTooLong};
  return {std::move(*path), PlatformError::None};
}

bool FakePlatform::injectFault(PlatformError& error, std::string_view call, std::string_view path) {
  ++fileCalls;
  fileCallLog.push_back(std::string(call) + " " + std::string(path));
  // The count rises before the comparison, so a failAtCall of 0 matches no call. With 3, calls one
  // and two proceed, the third fails and the fourth proceeds again.
  if (fileCalls != failAtCall) return false;
  error = failWith;
  return true;
}

FileIdentity FakePlatform::identityOf(const std::string& path) {
  // A path keeps the index it got first, so two opens of one file share an identity. The first
  // path gets 1, the next new one 2.
  const auto index = fileIndexes_.try_emplace(path, fileIndexes_.size() + 1).first->second;
  // Indexing the map adds an empty file when the path has none; this is how a created file comes
  // to exist.
  return {1, index, !files[path].device};
}

// A file of the fake's, which keeps its own open and reads and writes the platform's map of
// files.
class FakePlatform::FakeFile final : public PlatformFile {
 public:
  FakeFile(FakePlatform& platform, int number, const FileIdentity& identity, OpenFile open)
      : PlatformFile(identity), platform_(platform), number_(number), open_(std::move(open)) {
    ++platform_.openFiles;
  }
  ~FakeFile() override {
    // The count drops once per file, here or in close, whichever comes first.
    if (!closed_) --platform_.openFiles;
  }

  int number() const { return number_; }
  const OpenFile& open() const { return open_; }

  PlatformResult<std::size_t> readAt(std::uint64_t position,
                                     std::span<std::uint8_t> destination) override {
    const OwnRecords own(platform_);
    platform_.readRequests.push_back({position, destination.size()});
    PlatformError fault{};
    if (platform_.injectFault(fault, "read", open_.path)) return {0, fault};
    if (open_.held || open_.mode == AccessMode::WriteOnly) return {0, PlatformError::AccessDenied};
    auto& data = platform_.files[open_.path].data;
    // Called before the length is looked at, so a file that shrinks or grows here is read at its
    // new size.
    if (platform_.beforeRead) platform_.beforeRead(data);
    if (position >= data.size()) return {0, PlatformError::None};
    // With 10 bytes stored, a read of 4 at position 8 returns 2; at position 10 or beyond it
    // returns 0 without an error.
    const auto count = std::min<std::uint64_t>(destination.size(), data.size() - position);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(position), count, destination.begin());
    return {static_cast<std::size_t>(count), PlatformError::None};
  }

  WriteResult write(std::span<const std::uint8_t> bytes) override {
    const OwnRecords own(platform_);
    platform_.writeSizes.push_back(bytes.size());
    PlatformError fault{};
    if (platform_.injectFault(fault, "write", open_.path)) {
      // A full disk takes part of the write; every other fault takes nothing.
      if (fault != PlatformError::DiskFull || bytes.size() < 2) return {0, fault};
      // A write of 5 bytes goes on with 2. The fault stays set, so the result is DiskFull even if
      // those 2 fit.
      bytes = bytes.first(bytes.size() / 2);
    }
    if (!open_.writable || open_.mode == AccessMode::ReadOnly) {
      return {0, PlatformError::AccessDenied};
    }
    auto& data = platform_.files[open_.path].data;
    std::size_t take = bytes.size();
    if (platform_.diskCapacity) {
      const std::uint64_t stored = platform_.storedBytes();
      // The comparison keeps the unsigned subtraction from wrapping when the files already exceed
      // the capacity. With 10 allowed and 8 stored, a write of 4 takes 2 and reports DiskFull.
      const auto room = *platform_.diskCapacity > stored ? *platform_.diskCapacity - stored : 0;
      take = static_cast<std::size_t>(std::min<std::uint64_t>(take, room));
    }
    const auto end = open_.position + take;
    // Only grows the file: bytes past the end of a shorter overwrite stay until cutHere removes
    // them.
    if (data.size() < end) data.resize(static_cast<std::size_t>(end));
    std::copy_n(bytes.begin(), take, data.begin() + static_cast<std::ptrdiff_t>(open_.position));
    open_.position = end;
    if (fault == PlatformError::DiskFull || take < bytes.size()) {
      return {take, PlatformError::DiskFull};
    }
    return {take, PlatformError::None};
  }

  PlatformResult<std::uint64_t> length() override {
    const OwnRecords own(platform_);
    PlatformError fault{};
    if (platform_.injectFault(fault, "length", open_.path)) return {0, fault};
    if (!identity().regularFile) return {0, PlatformError::None};
    return {platform_.files[open_.path].data.size(), PlatformError::None};
  }

  PlatformError cutHere() override {
    const OwnRecords own(platform_);
    PlatformError fault{};
    if (platform_.injectFault(fault, "cut", open_.path)) return fault;
    if (!open_.writable || open_.mode == AccessMode::ReadOnly) return PlatformError::AccessDenied;
    if (!identity().regularFile) return PlatformError::None;
    // Only write moves the position, reads carry their own, so a cut straight after opening
    // empties the file.
    platform_.files[open_.path].data.resize(static_cast<std::size_t>(open_.position));
    return PlatformError::None;
  }

  PlatformError close() override {
    const OwnRecords own(platform_);
    // Recorded before the fault is drawn, so a failing close appears among the events as well.
    platform_.events.emplace_back("close " + std::to_string(number_));
    PlatformError fault{};
    const bool failed = platform_.injectFault(fault, "close", open_.path);
    // A failing close still lets the file go, as on POSIX.
    if (!closed_) --platform_.openFiles;
    closed_ = true;
    return failed ? fault : PlatformError::None;
  }

 private:
  FakePlatform& platform_;
  int number_;
  OpenFile open_;
  bool closed_ = false;
};

// The file an open of the fake looked at, by its full path.
class FakePlatform::FakeLook final : public LookedEntry {
 public:
  FakeLook(FakePlatform& platform, const EntryFacts& facts, std::string path)
      : LookedEntry(facts), platform_(platform), path_(std::move(path)) {}

  // Looking takes up no handle; the limit is checked here, and a look that is dropped leaves
  // openFiles unchanged.
  OpenedFile take(const OpenIntent& intent) override {
    const OwnRecords own(platform_);
    const bool writable = intent.use == FileUse::Output || !facts().identity.regularFile;
    return platform_.newFile({path_, intent.access, 0, false, writable});
  }

 private:
  FakePlatform& platform_;
  std::string path_;
};

int FakePlatform::numberOf(const PlatformFile& file) {
  // The cast throws std::bad_cast for a file that is not a FakeFile.
  return dynamic_cast<const FakeFile&>(file).number();
}

const FakePlatform::OpenFile& FakePlatform::openFileOf(const PlatformFile& file) {
  return dynamic_cast<const FakeFile&>(file).open();
}

OpenedFile FakePlatform::newFile(const OpenFile& open) {
  // Checked before identityOf runs, so a creation refused for want of a handle leaves no new entry
  // in files.
  if (openFiles >= maxHandles) return {nullptr, PlatformError::NoFreeHandle};
  return {std::make_unique<FakeFile>(*this, nextNumber_++, identityOf(open.path), open),
          PlatformError::None};
}

PlatformError FakePlatform::missingFile(const std::string& path) const {
  // "/WORK/A" gives "/WORK". For "/A" the slash is at 0, and the minimum of 1 keeps "/" instead of
  // an empty parent.
  const std::string parent = path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
  return directories.count(parent) == 0 ? PlatformError::PathNotFound : PlatformError::FileNotFound;
}

OpenedFile FakePlatform::createFile(std::string_view name) {
  const OwnRecords own(*this);
  const std::string path = filePath(name);
  PlatformError fault{};
  if (injectFault(fault, "create", path)) return {nullptr, fault};
  const bool directory = directories.count(path) != 0;
  if (!directory && files.count(path) == 0) {
    // FileNotFound is the good case here: the directory exists and the file can be made in it.
    if (const PlatformError missing = missingFile(path); missing == PlatformError::PathNotFound) {
      return {nullptr, missing};
    }
    // The new file's entry comes with its identity, once a handle is free.
    return newFile({path, AccessMode::WriteOnly, 0, false, true});
  }
  // An existing file is left as it is, whatever its attributes, and only held.
  const EntryFacts facts{.identity = directory ? FileIdentity{} : identityOf(path),
                         .directory = directory};
  if (const PlatformError refused = openRefusal(holdingOnly, facts);
      refused != PlatformError::None) {
    return {nullptr, refused};
  }
  // The held mark makes readAt refuse, and the missing writable mark makes write and cutHere
  // refuse.
  return newFile({path, AccessMode::ReadOnly, 0, true, false});
}

LookedAt FakePlatform::lookAt(std::string_view name, const OpenIntent&) {
  const OwnRecords own(*this);
  const std::string path = filePath(name);
  PlatformError fault{};
  if (injectFault(fault, "open", path)) return {nullptr, fault};
  const bool directory = directories.count(path) != 0;
  const auto found = files.find(path);
  if (!directory && found == files.end()) return {nullptr, missingFile(path)};
  // The directory test must come first, since found may be the end iterator for a directory.
  if (!directory && found->second.shareLocked) return {nullptr, PlatformError::SharingViolation};
  // A directory gets a default identity because identityOf would add a file under its path.
  const EntryFacts facts{.identity = directory ? FileIdentity{} : identityOf(path),
                         .directory = directory,
                         .readOnlyAttribute = !directory && found->second.readOnly};
  return {std::make_unique<FakeLook>(*this, facts, path), PlatformError::None};
}

std::uint64_t FakePlatform::storedBytes() const {
  std::uint64_t total = 0;
  for (const auto& [path, file] : files) total += file.data.size();
  return total;
}

}  // namespace korvante::testing
