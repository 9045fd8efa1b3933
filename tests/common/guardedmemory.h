// Memory placed so that its last byte is the last byte before an inaccessible page: any access at or beyond
// end faults at once, which shows reads and writes out of range that would otherwise go unseen.
#pragma once

#include "core/stdafx.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/common/globalblock.h"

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

// A global memory block (GlobalAlloc, what a data object's GetData hands out) whose last byte is the last
// accessible byte of its memory, so that a read beyond GlobalSize faults as with GuardedMemory. Large blocks
// get a mapping of their own under Wine (GlobalSize is exactly the size asked for; the block starts a few
// bytes into its mapping); the size is chosen at least minSize so that the block ends with that mapping.
// Valid() is false where the heap places blocks otherwise.
class GuardedGlobalBlock {
 public:
  explicit GuardedGlobalBlock(size_t minSize);
  GuardedGlobalBlock(const GuardedGlobalBlock&) = delete;
  GuardedGlobalBlock& operator=(const GuardedGlobalBlock&) = delete;

  bool Valid() const { return block_.get() != nullptr; }
  HGLOBAL get() const { return block_.get(); }
  size_t size() const { return size_; }
  // Copies bytes to the end of the block (the rest stays as it is: zero).
  void PutAtEnd(const std::string& bytes);
  // Copies bytes to the start of the block.
  void PutAtStart(const std::string& bytes);
  // Hands the block over (to a medium that frees it).
  HGLOBAL release() { return block_.release(); }

 private:
  GlobalBlock block_;
  size_t size_ = 0;
};
