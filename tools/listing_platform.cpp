#include "tools/listing_platform.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace korvante::tools {
namespace {

// The host's user file as the run reads it, with every call's outcome noted. The run only
// reads it: a write or a cut is refused without asking the host.
class ListedUserFile final : public PlatformFile {
 public:
  ListedUserFile(std::unique_ptr<PlatformFile> file, UserFileNotes& notes)
      : PlatformFile(file->identity()), file_(std::move(file)), notes_(notes) {}

  PlatformResult<std::size_t> readAt(std::uint64_t position,
                                     std::span<std::uint8_t> destination) override {
    auto result = file_->readAt(position, destination);
    noted(result.error);
    notes_.lastReadLength = result.ok() ? std::min(result.value, destination.size()) : 0;
    return result;
  }
  WriteResult write(std::span<const std::uint8_t>) override {
    return {0, PlatformError::AccessDenied};
  }
  PlatformResult<std::uint64_t> length() override {
    auto result = file_->length();
    noted(result.error);
    return result;
  }
  PlatformError cutHere() override { return PlatformError::AccessDenied; }
  PlatformError close() override { return noted(file_->close()); }

 private:
  PlatformError noted(PlatformError error) {
    if (notes_.error == PlatformError::None) notes_.error = error;
    return error;
  }

  std::unique_ptr<PlatformFile> file_;
  UserFileNotes& notes_;
};

// The report in memory, written from its start as a file is: it grows where it is written,
// and its old contents go only when it is cut. It is no file of the host's: as no regular
// file, it is never taken for one the run opened before.
class ReportInMemory final : public PlatformFile {
 public:
  explicit ReportInMemory(std::string& report) : PlatformFile(FileIdentity{}), report_(report) {}

  PlatformResult<std::size_t> readAt(std::uint64_t, std::span<std::uint8_t>) override {
    return {0, PlatformError::AccessDenied};
  }
  WriteResult write(std::span<const std::uint8_t> bytes) override {
    const std::size_t end = position_ + bytes.size();
    if (report_.size() < end) report_.resize(end);
    std::copy(bytes.begin(), bytes.end(), report_.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ = end;
    return {bytes.size()};
  }
  PlatformResult<std::uint64_t> length() override { return {report_.size()}; }
  PlatformError cutHere() override {
    report_.resize(position_);
    return PlatformError::None;
  }
  PlatformError close() override { return PlatformError::None; }

 private:
  std::string& report_;
  std::size_t position_ = 0;
};

// The file an open of the run is handed, made when the open takes it.
class HandedFile final : public LookedEntry {
 public:
  explicit HandedFile(std::function<std::unique_ptr<PlatformFile>()> make)
      : LookedEntry(EntryFacts{}), make_(std::move(make)) {}
  OpenedFile take(const OpenIntent&) override { return {make_()}; }

 private:
  std::function<std::unique_ptr<PlatformFile>()> make_;
};

}  // namespace

LookedAt ListingPlatform::lookAt(std::string_view, const OpenIntent& intent) {
  if (intent.use == FileUse::Output) {
    return {
        std::make_unique<HandedFile>([this] { return std::make_unique<ReportInMemory>(report_); })};
  }
  if (!userFile_) return {nullptr, PlatformError::AccessDenied};
  return {std::make_unique<HandedFile>([this]() -> std::unique_ptr<PlatformFile> {
    return std::make_unique<ListedUserFile>(std::move(userFile_), userFileNotes_);
  })};
}

}  // namespace korvante::tools
