#include "core/stdafx.h"

#include "bencode/bytebuffer.h"

#include "core/alloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace {

constexpr uint64_t kMinCapacity = 16;
// No object may be larger than the largest pointer difference.
constexpr uint64_t kMaxBytes = static_cast<uint64_t>(PTRDIFF_MAX);

uint64_t Max(uint64_t a, uint64_t b) { return a > b ? a : b; }

}  // namespace

ByteBuffer::ByteBuffer(const ByteBuffer& other) {
  if (other.borrowed) {
    data = other.data;
    capacity = other.length;
    length = other.length;
    borrowed = true;
    return;
  }
  // The same result as Assign, without its 32-bit length limit.
  CopyBytes(other.data, other.length);
}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other) {
  if (this != &other) {
    ByteBuffer copy(other);
    *this = std::move(copy);
  }
  return *this;
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data(other.data), capacity(other.capacity), length(other.length), borrowed(other.borrowed) {
  other.data = nullptr;
  other.capacity = 0;
  other.length = 0;
  other.borrowed = false;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    Clear();
    data = other.data;
    capacity = other.capacity;
    length = other.length;
    borrowed = other.borrowed;
    other.data = nullptr;
    other.capacity = 0;
    other.length = 0;
    other.borrowed = false;
  }
  return *this;
}

ByteBuffer::~ByteBuffer() { Clear(); }

ByteBuffer ByteBuffer::Borrow(const void* bytes, uint64_t n) {
  ByteBuffer view;
  view.data = static_cast<uint8_t*>(const_cast<void*>(bytes));
  view.capacity = n;
  view.length = n;
  view.borrowed = true;
  return view;
}

void ByteBuffer::Reallocate(uint64_t elements, size_t elementSize) {
  // A size that does not fit the address space is an exhausted allocation, like any other.
  if (elementSize == 0 || elements > kMaxBytes / elementSize) {
    throw std::bad_alloc();
  }
  void* block = CoreRealloc(data, static_cast<size_t>(elements) * elementSize);
  if (block == nullptr) throw std::bad_alloc();
  data = static_cast<uint8_t*>(block);
  capacity = elements;
}

void ByteBuffer::OwnCopy(uint64_t elements, size_t elementSize) {
  // Built aside, so a failed allocation leaves the view as it was.
  ByteBuffer owned;
  owned.Reallocate(Max(Max(elements, length), kMinCapacity), elementSize);
  if (length != 0) std::memcpy(owned.data, data, static_cast<size_t>(length) * elementSize);
  owned.length = length;
  *this = std::move(owned);  // a borrowed block is only forgotten
}

void ByteBuffer::CopyBytes(const uint8_t* src, uint64_t n) {
  if (n >= kMaxBytes) throw std::bad_alloc();
  Reallocate(Max(n + 1, kMinCapacity), 1);
  if (n != 0) std::memcpy(data, src, static_cast<size_t>(n));
  data[n] = 0;
  length = n;
}

void* ByteBuffer::Grow(uint64_t n, size_t elementSize) {
  if (n > std::numeric_limits<uint64_t>::max() - length) throw std::bad_alloc();
  const uint64_t needed = length + n;
  if (borrowed && n != 0) {
    // Growing a view must not write into someone else's block: take an owned copy first.
    OwnCopy(needed, elementSize);
  } else if (needed > capacity) {
    const uint64_t doubled =
        capacity > std::numeric_limits<uint64_t>::max() / 2 ? needed : 2 * capacity;
    Reallocate(Max(Max(needed, doubled), kMinCapacity), elementSize);
  }
  uint8_t* at = data + static_cast<size_t>(length) * elementSize;
  length = needed;
  return at;
}

void ByteBuffer::Append(const void* src, uint64_t n, size_t elementSize) {
  void* at = Grow(n, elementSize);
  if (n != 0) std::memcpy(at, src, static_cast<size_t>(n) * elementSize);
}

void ByteBuffer::Assign(const uint8_t* src, int32_t n) {
  if (n < 0) n = 0;
  length = 0;
  const uint64_t wanted = static_cast<uint64_t>(n) + 1;
  if (capacity < wanted || borrowed) {
    if (borrowed) {
      data = nullptr;
      capacity = 0;
      borrowed = false;
    }
    Reallocate(Max(wanted, kMinCapacity), 1);
  }
  Append(src, static_cast<uint64_t>(n), 1);
  data[n] = 0;
}

void ByteBuffer::Reserve(uint64_t n, size_t elementSize) {
  if (borrowed) {
    OwnCopy(n, elementSize);
  } else if (n > capacity) {
    Reallocate(n, elementSize);
  }
}

uint8_t* ByteBuffer::Detach() {
  uint8_t* block = borrowed ? nullptr : data;
  data = nullptr;
  capacity = 0;
  length = 0;
  borrowed = false;
  return block;
}

void ByteBuffer::Clear() {
  if (!borrowed) CoreFree(data);
  data = nullptr;
  capacity = 0;
  length = 0;
  borrowed = false;
}
