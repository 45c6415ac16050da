// The POSIX look of an open, for the other parts of the layer that walk a name themselves.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/posix/posix_walk.h"

namespace korvante {

// The entry a name reached, held by the walk's descriptors until its access is taken.
class ReachedLook final : public LookedEntry {
 public:
  explicit ReachedLook(std::unique_ptr<ReachedEntry> entry);

  OpenedFile take(const OpenIntent& intent) override;
  // The walk that reached the entry: its directory and the entry's name in it.
  const ReachedEntry& entry() const { return *entry_; }

 private:
  std::unique_ptr<ReachedEntry> entry_;
};

}  // namespace korvante
