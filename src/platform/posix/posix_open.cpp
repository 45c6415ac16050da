// Plain files and the current directory on a POSIX system, with what DOS guaranteed about
// them given back: full paths, names in any case, the read-only attribute, write-protected
// disks, devices that no cut touches, no creation through a link, one writer of a file at a
// time, no write access for a file that is only read, standard output's file written through
// it, opens that wait for a lease holder as long as the kernel's break time and no longer, and
// no plant of another user in a shared directory followed, written or read.
//
// Beyond the contract of every host, the POSIX open:
// - finds a name in a directory that cannot be listed in upper, then in lower case;
// - decides every refusal on the file the walk reached and looked at once, before any open
//   asks for access: a write open shows to the host even when it is refused after (an audit
//   rule logs it, inotify watchers see it, a reader's lease breaks, overlayfs copies up);
// - opens a regular file that is only to be read for reading, after checking the write access
//   that the access asks for as DOS's open checked it; a write-only open of a file its user may
//   write but not read holds it without a descriptor, and the first read fails;
// - on the file that is open for writing as standard output or error, writes through that
//   descriptor, from its position.
#include "platform/posix/posix_open.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <utility>

#include "platform/host_platform.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_file_identity.h"
#include "platform/posix/posix_host_file.h"
#include "platform/posix/posix_walk.h"
#include "platform/posix_path_syntax.h"

namespace korvante {
namespace {

// The open itself must not wait for the other end of a FIFO; `O_NONBLOCK` goes again after.
constexpr int opening = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The condition of a walk that failed with `error`. POSIX says ENOENT both for a missing file
// and a missing directory on its way, which the walk tells apart.
PlatformError walkError(const ReachedEntry& entry, int error) {
  return fromErrno(error, {.directoryExists = error != ENOENT || entry.directoryFound()});
}

int accessFlags(AccessMode access) {
  switch (access) {
    case AccessMode::ReadWrite:
      return O_RDWR;
    case AccessMode::WriteOnly:
      return O_WRONLY;
    case AccessMode::ReadOnly:
      break;
  }
  return O_RDONLY;
}

void blockingAgain(int fd) {
  const int statusFlags = retryInterrupted([&] { return ::fcntl(fd, F_GETFL); });
  if (statusFlags >= 0) {
    retryInterrupted([&] { return ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK); });
  }
}

// DOS created files with ordinary attributes, never read-only: a umask that clears the
// owner's write bit would make the new file refuse the very run that made it. The other bits
// stay as the umask (or a default ACL) made them.
void writableByItsOwner(int fd, const struct stat& status) {
  if ((status.st_mode & S_IWUSR) != 0) return;
  retryInterrupted([&] { return ::fchmod(fd, (status.st_mode & 07777) | S_IWUSR); });
}

// Standard output, else standard error, when it is open for writing on `file`; -1 when
// neither is. Standard output comes first: the error lines go there.
int standardDescriptorOn(const FileIdentity& file) {
  for (const int standard : {STDOUT_FILENO, STDERR_FILENO}) {
    const int statusFlags = retryInterrupted([&] { return ::fcntl(standard, F_GETFL); });
    if (statusFlags >= 0 && (statusFlags & O_ACCMODE) != O_RDONLY &&
        identityOfDescriptor(standard) == file) {
      return standard;
    }
  }
  return -1;
}

// Gives `file` a duplicate of the standard descriptor `standard` to write through, above the
// three that always stay, with `ownDescriptor` beside it.
PlatformError routeThroughStandard(HostFile& file, int standard, int ownDescriptor) {
  const int duplicate =
      retryInterrupted([&] { return ::fcntl(standard, F_DUPFD_CLOEXEC, STDERR_FILENO + 1); });
  if (duplicate < 0) {
    const PlatformError error = fromErrno(errno);
    static_cast<void>(closeDescriptor(ownDescriptor));
    return error;
  }
  file.state().takeStandardRoute(duplicate, ownDescriptor);
  return PlatformError::None;
}

// A regular file that the program only reads: the write access that `access` asks for is
// checked as DOS's open checked it, then the file is opened for reading only.
PlatformError openForReading(ReachedEntry& entry, AccessMode access, HostFile& file) {
  HostFile::State::Use use = HostFile::State::Use::Reading;
  if (access != AccessMode::ReadOnly) {
    const int refusal = entry.access(W_OK);
    const PlatformError writing = refusal == 0 ? PlatformError::None : fromErrno(refusal);
    // A write-protected disk let DOS open the file, and refused only its first write.
    if (writing == PlatformError::WriteProtected) {
      use = HostFile::State::Use::WriteProtected;
    } else if (writing != PlatformError::None) {
      return writing;
    }
  }
  const int fd = entry.open(O_RDONLY | opening);
  if (fd < 0) {
    const PlatformError reading = fromErrno(errno);
    // DOS's write-only open needs no read permission: the file is held without a
    // descriptor, and its reads fail.
    if (reading == PlatformError::AccessDenied && access == AccessMode::WriteOnly) {
      return PlatformError::None;
    }
    return reading;
  }
  blockingAgain(fd);
  file.state().take(fd, use);
  return PlatformError::None;
}

// The report's file, or a device or FIFO, opened with the access asked for (a FIFO needs
// read-write so as not to wait for a reader).
PlatformError openAsAsked(ReachedEntry& entry, const OpenIntent& intent, HostFile& file) {
  const bool regular = S_ISREG(entry.status().st_mode);
  const bool output = intent.use == FileUse::Output;
  HostFile::State::Use use = intent.access == AccessMode::ReadOnly ? HostFile::State::Use::Reading
                                                                   : HostFile::State::Use::Writing;
  int fd = entry.open(accessFlags(intent.access) | opening);
  if (fd < 0) {
    const PlatformError refused = fromErrno(errno);
    if (refused == PlatformError::WriteProtected && use == HostFile::State::Use::Writing) {
      // A write-protected disk let DOS open an existing file for writing and refused the
      // first write: it is opened for reading, and the file knows why it writes nothing.
      use = HostFile::State::Use::WriteProtected;
      fd = entry.open(O_RDONLY | opening);
    } else if (refused == PlatformError::UnknownUnit && output &&
               S_ISSOCK(entry.status().st_mode)) {
      // No open reaches a socket, not even the one that standard output is (/dev/stdout
      // under a service manager); the report goes through standard output's descriptor then.
      const int standard = standardDescriptorOn(file.identity());
      return standard < 0 ? refused : routeThroughStandard(file, standard, -1);
    } else {
      return refused;
    }
    if (fd < 0) return fromErrno(errno);
  }
  // Only a regular file holds data to lose: devices and FIFOs may be written by several.
  if (regular && output && retryInterrupted([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
    if (const PlatformError locked = fromErrno(errno, {.outputLock = true});
        locked != PlatformError::None) {
      static_cast<void>(closeDescriptor(fd));
      return locked;
    }
  }
  blockingAgain(fd);
  if (regular && output && use == HostFile::State::Use::Writing) {
    if (const int standard = standardDescriptorOn(file.identity()); standard >= 0) {
      return routeThroughStandard(file, standard, fd);
    }
  }
  file.state().take(fd, use);
  return PlatformError::None;
}

}  // namespace

PlatformResult<std::string> HostPlatform::fullPath(std::string_view name) {
  std::string current;
  if (!isAbsolutePosixName(name)) {
    current.assign(PATH_MAX, '\0');
    if (retryInterrupted([&] { return ::getcwd(current.data(), current.size()); }) == nullptr) {
      return {{}, fromErrno(errno, {.currentDirectory = true})};
    }
    current.resize(std::char_traits<char>::length(current.c_str()));
  }
  auto path = joinedPosixPath(current, name);
  if (!path) return {{}, PlatformError::NameTooLong};
  return {std::move(*path), PlatformError::None};
}

OpenedFile HostPlatform::createFile(std::string_view name) {
  ReachedEntry entry;
  // Exclusive, so that nothing is ever created through a symbolic link, dangling or not.
  int fd = entry.create(std::string(name), O_WRONLY | O_CREAT | O_EXCL | opening);
  if (fd < 0 && errno != EEXIST) return {nullptr, creationCondition(walkError(entry, errno))};
  if (fd < 0) {
    // Made by someone else since the open that found it missing, or there all along behind a
    // link or as a directory: what the rules let stand is left as it is, and held without a
    // descriptor, as it is only closed.
    const EntryFacts found = entry.facts();
    if (const PlatformError refused = openRefusal(holdingOnly, found);
        refused != PlatformError::None) {
      return {nullptr, creationCondition(refused)};
    }
    return {newHostFile(found.identity, static_cast<std::uint64_t>(entry.status().st_size)),
            PlatformError::None};
  }
  struct stat status {};
  if (retryInterrupted([&] { return ::fstat(fd, &status); }) != 0) {
    const PlatformError error = fromErrno(errno);
    static_cast<void>(closeDescriptor(fd));
    return {nullptr, error};
  }
  writableByItsOwner(fd, status);
  std::unique_ptr<HostFile> file;
  try {
    file = newHostFile(identityOf(status), 0);
  } catch (...) {
    static_cast<void>(closeDescriptor(fd));
    throw;
  }
  file->state().take(fd, HostFile::State::Use::Writing);
  return {std::move(file), PlatformError::None};
}

ReachedLook::ReachedLook(std::unique_ptr<ReachedEntry> entry)
    : LookedEntry(entry->facts()), entry_(std::move(entry)) {}

OpenedFile ReachedLook::take(const OpenIntent& intent) {
  const struct stat& status = entry_->status();
  // The object before any descriptor, so that a heap that gives no room for it leaves
  // nothing open but what the look holds, which goes with it.
  auto file = newHostFile(facts().identity, static_cast<std::uint64_t>(status.st_size));
  const PlatformError opened = intent.use == FileUse::Reading && S_ISREG(status.st_mode)
                                   ? openForReading(*entry_, intent.access, *file)
                                   : openAsAsked(*entry_, intent, *file);
  if (opened != PlatformError::None) return {nullptr, opened};
  return {std::move(file), PlatformError::None};
}

LookedAt HostPlatform::lookAt(std::string_view name, const OpenIntent&) {
  // Made before the walk opens anything, so that a heap that gives no room leaves nothing open.
  auto entry = std::make_unique<ReachedEntry>();
  if (!entry->reach(std::string(name), true)) return {nullptr, walkError(*entry, errno)};
  return {std::make_unique<ReachedLook>(std::move(entry)), PlatformError::None};
}

}  // namespace korvante
