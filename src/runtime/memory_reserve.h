// The memory held back for the ends of a run, so that running out of memory ends the run
// as "Out of memory" and never stops the process.
#pragma once

namespace korvante {

// Takes the reserve and makes every failing allocation give it back before the failure is
// thrown (std::bad_alloc): throwing needs memory of its own, and with the heap dry even the
// language's emergency store may be empty. Gives both back when it goes.
class MemoryReserve {
 public:
  MemoryReserve();
  ~MemoryReserve();
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;

  // False when the heap could not give even the reserve: then nothing of the run can start.
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

}  // namespace korvante
