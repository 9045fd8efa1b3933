#include "core/stdafx.h"

#include "bencode/bytebuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

TEST(ByteBuffer, AppendStartsAtSixteenElementsThenDoubles) {
  ByteBuffer buffer;
  const uint8_t byte = 'x';
  buffer.Append(&byte, 1, 1);
  EXPECT_EQ(buffer.capacity, 16u);
  for (int i = 0; i < 15; ++i) buffer.Append(&byte, 1, 1);
  EXPECT_EQ(buffer.capacity, 16u);
  buffer.Append(&byte, 1, 1);  // the 17th element
  EXPECT_EQ(buffer.capacity, 32u);
  EXPECT_EQ(buffer.length, 17u);

  // A large append takes exactly what it needs when that is more than double.
  uint8_t block[100] = {};
  buffer.Append(block, 100, 1);
  EXPECT_EQ(buffer.capacity, 117u);
}

TEST(ByteBuffer, WideElementsCountCodeUnits) {
  ByteBuffer buffer;
  const wchar_t text[] = L"abc";
  buffer.Append(text, 3, 2);
  wchar_t* more = static_cast<wchar_t*>(buffer.Grow(2, 2));
  more[0] = L'd';
  more[1] = L'e';
  EXPECT_EQ(buffer.length, 5u);
  EXPECT_EQ(buffer.capacity, 16u);
  EXPECT_EQ(std::wmemcmp(reinterpret_cast<const wchar_t*>(buffer.data), L"abcde", 5), 0);
}

TEST(ByteBuffer, GrowReturnsTheOldEnd) {
  ByteBuffer buffer;
  buffer.Append("ab", 2, 1);
  uint8_t* at = static_cast<uint8_t*>(buffer.Grow(3, 1));
  EXPECT_EQ(at, buffer.data + 2);
  EXPECT_EQ(buffer.length, 5u);
}

TEST(ByteBuffer, AssignAddsNulAfterTheBytes) {
  const struct {
    const char* bytes;
    int32_t n;
    uint64_t capacity;
  } cases[] = {
      {"", 0, 16},
      {"abc", 3, 16},
      {"0123456789abcdef", 16, 17},
  };
  for (const auto& c : cases) {
    ByteBuffer buffer;
    buffer.Assign(reinterpret_cast<const uint8_t*>(c.bytes), c.n);
    EXPECT_EQ(buffer.length, static_cast<uint64_t>(c.n));
    EXPECT_EQ(buffer.capacity, c.capacity);
    ASSERT_NE(buffer.data, nullptr);
    EXPECT_EQ(buffer.data[c.n], 0) << c.bytes;
    EXPECT_EQ(std::memcmp(buffer.data, c.bytes, static_cast<size_t>(c.n)), 0);
  }
}

TEST(ByteBuffer, CopyOfOwnedIsAnOwnedTerminatedCopy) {
  ByteBuffer source;
  source.Append("key", 3, 1);  // no NUL in the source
  ByteBuffer copy(source);
  EXPECT_FALSE(copy.borrowed);
  EXPECT_NE(copy.data, source.data);
  EXPECT_EQ(copy.length, 3u);
  EXPECT_EQ(std::memcmp(copy.data, "key", 4), 0);
}

TEST(ByteBuffer, CopyOfBorrowedIsAnotherView) {
  static const uint8_t bytes[] = {'v', 'i', 'e', 'w', 'X'};
  ByteBuffer view = ByteBuffer::Borrow(bytes, 4);
  ByteBuffer copy(view);
  EXPECT_TRUE(copy.borrowed);
  EXPECT_EQ(copy.data, bytes);
  EXPECT_EQ(copy.length, 4u);
  EXPECT_EQ(copy.capacity, 4u);
}

// Every way of writing through a view first takes an owned copy: the owner's bytes (read-only
// here, so a write would fault) stay as they were, and the view's bytes are kept.
TEST(ByteBuffer, WritingThroughABorrowedViewCopiesFirst) {
  const struct {
    const char* name;
    void (*write)(ByteBuffer&);
    const char* expected;
  } cases[] = {
      {"Append", [](ByteBuffer& b) { b.Append("Z", 1, 1); }, "abZ"},
      {"Grow", [](ByteBuffer& b) { *static_cast<uint8_t*>(b.Grow(1, 1)) = 'Z'; }, "abZ"},
      {"Reserve", [](ByteBuffer& b) { b.Reserve(64, 1); }, "ab"},
      {"ReserveNothing", [](ByteBuffer& b) { b.Reserve(0, 1); }, "ab"},
      {"Assign", [](ByteBuffer& b) { b.Assign(reinterpret_cast<const uint8_t*>("xy"), 2); }, "xy"},
  };
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  uint8_t* page = static_cast<uint8_t*>(
      VirtualAlloc(nullptr, info.dwPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(page, nullptr);
  std::memcpy(page, "abcd", 4);
  DWORD old = 0;
  VirtualProtect(page, info.dwPageSize, PAGE_READONLY, &old);
  for (const auto& c : cases) {
    ByteBuffer view = ByteBuffer::Borrow(page, 2);
    c.write(view);
    EXPECT_FALSE(view.borrowed) << c.name;
    EXPECT_NE(view.data, page) << c.name;
    const size_t n = std::strlen(c.expected);
    ASSERT_EQ(view.length, n) << c.name;
    EXPECT_GE(view.capacity, view.length) << c.name;
    EXPECT_EQ(std::memcmp(view.data, c.expected, n), 0) << c.name;
  }
  EXPECT_EQ(std::memcmp(page, "abcd", 4), 0);
  VirtualFree(page, 0, MEM_RELEASE);
}

TEST(ByteBuffer, BorrowedDestructionFreesNothing) {
  // A view over a stack array: freeing it would corrupt the heap or fault.
  uint8_t bytes[8] = {};
  { ByteBuffer view = ByteBuffer::Borrow(bytes, sizeof bytes); }
  SUCCEED();
}

TEST(ByteBuffer, MoveLeavesTheSourceEmpty) {
  ByteBuffer source;
  source.Append("abc", 3, 1);
  uint8_t* data = source.data;
  ByteBuffer target(std::move(source));
  EXPECT_EQ(target.data, data);
  EXPECT_EQ(source.data, nullptr);
  EXPECT_EQ(source.length, 0u);
  EXPECT_EQ(source.capacity, 0u);
}

TEST(ByteBuffer, DetachHandsOverAFreeableBlock) {
  ByteBuffer buffer;
  buffer.Reserve(4096, 1);
  EXPECT_EQ(buffer.capacity, 4096u);
  EXPECT_EQ(buffer.length, 0u);
  buffer.Append("hi", 3, 1);
  uint8_t* block = buffer.Detach();
  EXPECT_EQ(buffer.data, nullptr);
  EXPECT_STREQ(reinterpret_cast<char*>(block), "hi");
  std::free(block);

  uint8_t bytes[2] = {};
  ByteBuffer view = ByteBuffer::Borrow(bytes, 2);
  EXPECT_EQ(view.Detach(), nullptr);
}

}  // namespace
