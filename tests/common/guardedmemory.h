// Memory placed so that its last byte is the last byte before an inaccessible page: any access at or beyond
// end faults at once, which shows reads and writes out of range that would otherwise go unseen.
#pragma once

#include "core/stdafx.h"

#include <cstddef>
#include <cstdint>

class GuardedMemory {
 public:
  // A copy of size bytes; readOnly also makes every write to it fault.
  GuardedMemory(const void* bytes, size_t size, bool readOnly);
  GuardedMemory(const GuardedMemory&) = delete;
  GuardedMemory& operator=(const GuardedMemory&) = delete;
  ~GuardedMemory();

  uint8_t* begin() const { return begin_; }
  uint8_t* end() const { return end_; }
  size_t size() const { return static_cast<size_t>(end_ - begin_); }

 private:
  uint8_t* block_ = nullptr;
  uint8_t* begin_ = nullptr;
  uint8_t* end_ = nullptr;
};
