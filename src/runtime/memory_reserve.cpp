#include "runtime/memory_reserve.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace korvante {
namespace {

// Room for the few exceptions that an error end still raises, with their texts, many times
// over.
constexpr std::size_t reserveSize = 16 * 1024;

// Where the new-handler finds the reserve; one run at a time holds it.
void* reserve = nullptr;
std::new_handler formerHandler = nullptr;

void giveBackReserve() {
  std::free(reserve);
  reserve = nullptr;
}

// Called by every allocation that finds no memory: the allocation fails instead of waiting
// for memory that will not come, and the reserve is there for what the end needs.
void onAllocationFailure() {
  giveBackReserve();
  throw std::bad_alloc();
}

}  // namespace

MemoryReserve::MemoryReserve() {
  reserve = std::malloc(reserveSize);
  held_ = reserve != nullptr;
  formerHandler = std::set_new_handler(onAllocationFailure);
}

MemoryReserve::~MemoryReserve() {
  std::set_new_handler(formerHandler);
  giveBackReserve();
}

}  // namespace korvante
