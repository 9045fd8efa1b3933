// Allocation hook for test programs. A program that links the library `pemrickallochook` gets replacements of
// the global operator new and delete (every form without an alignment argument) and of the core's C allocator
// (CoreMalloc, CoreRealloc, CoreFree; core/alloc.h). Through them a test counts the blocks that are live and
// makes one chosen allocation fail, to show that an operation leaks nothing, allocates nothing, or survives
// running out of memory. Programs that do not link the library keep the ordinary allocators.
//
// The counts are process-wide and include what the test framework allocates: compare them around the
// operation, with no other thread allocating meanwhile.
#pragma once

#include <cstdint>

namespace allochook {

// Blocks allocated through either allocator and not yet released.
int64_t LiveBlocks();

// Allocation attempts (failed ones included) since the last Reset; a CoreRealloc counts as one.
uint64_t Allocations();

// The largest size asked of either allocator since the last Reset (failed attempts included).
uint64_t LargestRequest();

// Makes the nth allocation attempt from now on fail (1: the next one), once: operator new throws
// std::bad_alloc, the nothrow forms and the C allocator answer null (a failed CoreRealloc keeps its block).
// 0 disarms.
void FailAllocation(uint64_t nth);

// Whether the failure armed by the last FailAllocation has happened.
bool FailureHappened();

// Disarms and sets the attempt count to 0. The live count always tells the truth and is never reset.
void Reset();

// Runs step(n) for n = 1, 2, ... with the nth allocation of the run failing, until a run makes fewer than n
// allocations (the failure does not happen); the failure is disarmed after each run. step must catch what
// the failure throws. Returns the number of runs in which the failure happened.
template <typename Step>
uint64_t ForEachFailingAllocation(Step step) {
  uint64_t failed = 0;
  for (uint64_t n = 1;; ++n) {
    FailAllocation(n);
    step(n);
    const bool happened = FailureHappened();
    FailAllocation(0);
    if (!happened) return failed;
    ++failed;
  }
}

}  // namespace allochook
