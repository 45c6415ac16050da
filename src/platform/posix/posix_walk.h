// The walk of a name to the file it leads to, as the kernel's walk goes but with every link
// followed here, and no plant of another user in a world-writable sticky directory
// (posix_sticky_directory.h) followed, written or read.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/platform.h"

namespace korvante {

// The entry a name leads to, reached one part of the name at a time and looked at once, by
// a descriptor that gives no access to it (O_PATH): each directory is
// looked at before an entry of it is used, so that no plant in a shared directory is followed
// or opened, whether the name reaches it directly, through links (40 at most), or through a
// link planted for a directory. Only the kernel's own links in /proc are left to it. What was
// reached is what `open` opens, whatever becomes of the name.
class ReachedEntry {
 public:
  ReachedEntry() = default;
  ~ReachedEntry();
  ReachedEntry(const ReachedEntry&) = delete;
  ReachedEntry& operator=(const ReachedEntry&) = delete;

  // Reaches the entry `path` names, the link at its end followed unless `followLastLink` is
  // false, the last part of `path` itself found in any case as `SpellingChoice` takes it;
  // false with errno (EACCES for a plant) when the walk fails.
  bool reach(const std::string& path, bool followLastLink);
  // Creates the last part of `path` with `flags` (which hold O_CREAT | O_EXCL) where the name
  // stands, never through a link, meeting no plant: the new file's descriptor, else -1 with
  // errno. An entry that the last part takes in any case is the one created or found. After
  // EEXIST the entry that stands there is reached, its link not followed.
  int create(const std::string& path, int flags);
  // Whether the walk reached the directory of the name's last part, as a failure with ENOENT
  // tells a missing file (true) from a missing directory on its way.
  bool directoryFound() const { return directoryFound_; }
  // The status of the reached entry.
  const struct stat& status() const { return status_; }
  // What the open decides on: the entry as its status shows it (the owner-write bit as DOS's
  // read-only attribute, a link that was not followed as a name for another file) and as its
  // directory holds it.
  EntryFacts facts() const;
  // 0 when the effective ids may use the reached file as `mode` (access(2)'s) asks, else the
  // errno of the refusal.
  int access(int mode) const;
  // Opens the reached file with `flags`, which hold O_NONBLOCK so that a FIFO is not waited
  // for, waiting for a lease holder as openWaitingForLease does: its descriptor, else -1 with
  // errno. It lets the walk's directory go, and the entry once the file is open, so `access`
  // comes before it and a second open only after a failed one.
  int open(int flags);
  // Keeps the walk's directory open past `open`, for a caller that makes or renames entries
  // beside the reached one; the entry's end closes it.
  void keepDirectory() { keepDirectory_ = true; }
  // The directory that holds the reached entry (-1 when none), and the entry's name in it.
  int directory() const { return directory_; }
  const std::string& name() const { return name_; }
  // Whether the entry was reached through one of the kernel's own links (/dev/fd/N), whose
  // directory is the kernel's and not the file's.
  bool reachedByKernelLink() const { return kernelLink_; }

 private:
  class Walk;
  int directory_ = -1;  // the directory that holds the entry
  int entry_ = -1;      // the entry itself, without access
  std::string name_;    // the entry's name in its directory
  bool kernelLink_ = false;
  bool keepDirectory_ = false;
  struct stat status_ {};
  struct stat directoryStatus_ {};
  bool directoryReadable_ = false;  // the directory may be listed through `directory_`
  bool directoryFound_ = false;
};

}  // namespace korvante
