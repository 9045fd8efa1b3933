// Growable buffer of 1- or 2-byte elements: holds bencode strings and receives the output of the
// bencode writer and of the formatter's heap sinks.
#pragma once

#include "core/stdafx.h"

#include <cstddef>
#include <cstdint>

// The element size (1 for bytes, 2 for UTF-16 code units) is passed to every call and not stored;
// one buffer is used with one element size throughout. The block is managed with realloc/free, so a
// caller that takes it over with Detach() releases it with free().
struct ByteBuffer {
  uint8_t* data = nullptr;  // capacity * element size bytes; null while never allocated
  uint64_t capacity = 0;    // elements allocated
  uint64_t length = 0;      // elements in use
  bool borrowed = false;    // data belongs to someone else and is never freed here

  ByteBuffer() = default;
  // A borrowed source gives another borrowed view of the same bytes (capacity = length = source
  // length); an owned source gives an owned copy of its bytes followed by a NUL.
  ByteBuffer(const ByteBuffer& other);
  ByteBuffer& operator=(const ByteBuffer& other);
  // Moving takes the block over and leaves the source empty.
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  // Frees the block unless borrowed; a borrowed buffer only forgets it.
  ~ByteBuffer();

  // A borrowed view of n bytes (nothing is copied; the bytes must outlive the view).
  static ByteBuffer Borrow(const void* bytes, uint64_t n);

  // Appends n elements; capacity grows to max(needed, 2 * capacity, 16).
  void Append(const void* src, uint64_t n, size_t elementSize);
  // Extends length by n elements (same growth) and returns where they begin, for the caller to fill.
  void* Grow(uint64_t n, size_t elementSize);
  // Fills an empty buffer with n bytes and a NUL after them (capacity at least max(n + 1, 16)).
  // A negative n is taken as 0.
  void Assign(const uint8_t* src, int32_t n);
  // Makes room for at least n elements without changing length (for a chosen first capacity).
  void Reserve(uint64_t n, size_t elementSize);
  // Hands an owned block to the caller (who frees it with free()) and leaves the buffer empty.
  // A borrowed buffer hands out nothing (null) and only forgets its view.
  uint8_t* Detach();
  // Frees the block (unless borrowed) and leaves the buffer empty.
  void Clear();

 private:
  void CopyBytes(const uint8_t* src, uint64_t n);
  // Replaces a borrowed view by an owned block holding its elements, with room for at
  // least max(elements, length, 16).
  void OwnCopy(uint64_t elements, size_t elementSize);
  void Reallocate(uint64_t elements, size_t elementSize);
};
