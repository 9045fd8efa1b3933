// Replacements of the global operator new and delete and of the core's C allocator that count live blocks
// and fail one allocation on demand. Both allocate with malloc, so blocks stay compatible with free().
#include "core/stdafx.h"

#include "tests/common/allochook.h"

#include "core/alloc.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int64_t> live{0};
std::atomic<uint64_t> attempts{0};
// The attempt number that fails (counted from the arming), 0 when disarmed.
std::atomic<uint64_t> failAt{0};
std::atomic<uint64_t> sinceArmed{0};
std::atomic<bool> happened{false};
std::atomic<uint64_t> largest{0};

void NoteRequest(std::size_t size) {
  uint64_t seen = largest.load();
  while (size > seen && !largest.compare_exchange_weak(seen, size)) {
  }
}

// Counts one attempt; true when it is the one to fail.
bool AttemptFails() {
  attempts.fetch_add(1);
  const uint64_t target = failAt.load();
  if (target == 0) return false;
  if (sinceArmed.fetch_add(1) + 1 != target) return false;
  failAt.store(0);
  happened.store(true);
  return true;
}

void* Take(std::size_t size) {
  NoteRequest(size);
  if (AttemptFails()) return nullptr;
  void* block = std::malloc(size != 0 ? size : 1);
  if (block != nullptr) live.fetch_add(1);
  return block;
}

void Give(void* block) {
  if (block == nullptr) return;
  live.fetch_sub(1);
  std::free(block);
}

void* TakeOrThrow(std::size_t size) {
  void* block = Take(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

namespace allochook {

int64_t LiveBlocks() { return live.load(); }

uint64_t Allocations() { return attempts.load(); }

uint64_t LargestRequest() { return largest.load(); }

void FailAllocation(uint64_t nth) {
  failAt.store(0);
  sinceArmed.store(0);
  happened.store(false);
  failAt.store(nth);
}

bool FailureHappened() { return happened.load(); }

void Reset() {
  FailAllocation(0);
  attempts.store(0);
  largest.store(0);
}

}  // namespace allochook

// ---- the core's C allocator ----

void* CoreMalloc(size_t size) { return Take(size); }

void* CoreRealloc(void* block, size_t size) {
  if (block == nullptr) return Take(size);
  if (size == 0) {
    Give(block);
    return nullptr;
  }
  NoteRequest(size);
  if (AttemptFails()) return nullptr;
  return std::realloc(block, size);
}

void CoreFree(void* block) { Give(block); }

// ---- operator new and delete ----

void* operator new(std::size_t size) { return TakeOrThrow(size); }
void* operator new[](std::size_t size) { return TakeOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void operator delete(void* block) noexcept { Give(block); }
void operator delete[](void* block) noexcept { Give(block); }
void operator delete(void* block, std::size_t) noexcept { Give(block); }
void operator delete[](void* block, std::size_t) noexcept { Give(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Give(block); }
