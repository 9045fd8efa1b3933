#include "core/stdafx.h"

#include "core/alloc.h"

#include <cstdlib>

void* MustMalloc(size_t size) {
  // malloc(0) may answer null legitimately; one byte keeps "null means exhausted" unambiguous.
  void* block = CoreMalloc(size == 0 ? 1 : size);
  PEMRICK_ASSERT(block != nullptr, "core\\stdafx", 459);
  return block;
}

void* MustRealloc(void* block, size_t size) {
  // realloc(p, 0) may free p and answer null, which must not read as exhaustion.
  void* grown = CoreRealloc(block, size == 0 ? 1 : size);
  PEMRICK_ASSERT(grown != nullptr, "core\\stdafx", 466);
  return grown;
}
