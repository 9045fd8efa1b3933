// The owner of a global memory block (GlobalAlloc), freed with GlobalFree unless handed over.
#pragma once

#include "core/stdafx.h"

class GlobalBlock {
 public:
  GlobalBlock() = default;
  explicit GlobalBlock(HGLOBAL block) : block_(block) {}
  ~GlobalBlock() { reset(); }
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;

  HGLOBAL get() const { return block_; }
  // Hands the block over (to a medium that frees it).
  HGLOBAL release() {
    HGLOBAL block = block_;
    block_ = nullptr;
    return block;
  }
  // Frees the owned block (if any) and takes the new one.
  void reset(HGLOBAL block = nullptr) {
    if (block == block_) return;
    if (block_ != nullptr) GlobalFree(block_);
    block_ = block;
  }

 private:
  HGLOBAL block_ = nullptr;
};
