// A forked process that holds a lease on a file, as a sync tool (a reader's lease) or Samba's
// oplocks (a writer's lease) do. When the kernel asks it to give way it does, or it never does,
// or it gives the lease up and takes it again at once, for as long as it may.
#pragma once

#include <sys/types.h>

#include <string>

namespace korvante::testing {

class LeaseHolder {
 public:
  enum class Way { GivesWay, NeverGivesWay, TakesItAgain };

  // Holds a lease of `leaseType` (F_RDLCK or F_WRLCK) on `path` for at most `seconds`.
  LeaseHolder(const std::string& path, int leaseType, Way way, int seconds);
  // Ends the holder, also when the test failed.
  ~LeaseHolder();
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;

  bool holding() const { return holding_; }
  // Ends the holder and tells how often the kernel asked it to give way.
  int breaksAsked();

 private:
  pid_t child_ = -1;
  int reports_ = -1;
  bool holding_ = false;
};

}  // namespace korvante::testing
