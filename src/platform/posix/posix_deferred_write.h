// The random-access open takes its write access only when a first write asks for it. On this
// host an open for writing shows even when nothing is written: inotify watchers get a
// close-after-write, a reader's lease is broken, overlayfs copies the whole file up. DOS's
// open of a file that is only read had no such effect, and the user file is only read. The
// open still ends as the read-write open would have: refused where writing would be.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace korvante {

class DeferredWriteAccess {
 public:
  // Whether a read-write open of `path` may start with reading only: a regular file.
  // Devices and FIFOs keep their read-write open, which a FIFO needs in order not to wait.
  static bool appliesTo(const std::string& path);
  // 0 when an open of `path` for writing would be granted, else the errno of its refusal.
  // A read-only file system grants it, as a write-protected disk let a file open; the first
  // write then fails.
  static int writeRefusal(const std::string& path);

  // Room for one more handle, taken before the open.
  void reserveOne() {
    deferred_.reserve(deferred_.size() + 1);
    filesRead_.reserve(filesRead_.size() + 1);
  }
  // Notes the regular file that `handle`, opened to be read, has open, for as long as the
  // platform stands.
  void noteRead(int handle);
  // Whether `path` leads to a file noted so: an output open of it, which the channels refuse,
  // puts off its write access too, since even a write open that is refused at once shows to
  // watchers, breaks leases and copies the file up on overlayfs.
  bool readBefore(const std::string& path) const;
  // `handle`, open for reading only on the regular file at `path` (or, with `namesOnly`, only
  // naming a file its user may not read), takes write access at its first write or cut.
  void remember(int handle, std::string path, bool namesOnly);
  // Gives `handle` the write access its open put off, keeping its number and position;
  // None when there is nothing to give.
  PlatformError grant(int handle);
  void forget(int handle);

 private:
  struct Deferred {
    int handle = -1;
    std::string path;  // for hosts without /proc/self/fd
    bool namesOnly = false;
  };
  std::vector<Deferred> deferred_;
  std::vector<FileIdentity> filesRead_;
};

}  // namespace korvante
