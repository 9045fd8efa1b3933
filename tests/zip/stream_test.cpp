// The memory stream that minizip reads the archive through.
#include "core/stdafx.h"

#include "util/ziparchive.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr int kSet = 0, kCur = 1, kEnd = 2;

struct StreamFixture : ::testing::Test {
  const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  MemoryStream stream{bytes, sizeof(bytes), bytes, 0};
};

TEST_F(StreamFixture, SeeksInsideTheBlockAndRefusesTargetsOutsideIt) {
  struct Case {
    uint64_t start;
    uint64_t offset;
    int origin;
    long result;
    uint64_t position;  // after the seek
  };
  const uint64_t back2 = static_cast<uint64_t>(-2);  // minizip passes backward moves as wrapped offsets
  const Case cases[] = {
      {3, 0, kEnd, 0, 10},      // to the end: tell gives the size
      {3, 4, kSet, 0, 4},
      {3, 4, kCur, 0, 7},       // relative to the position
      {3, back2, kCur, 0, 1},
      {3, back2, kEnd, 0, 8},
      {3, 10, kSet, 0, 10},     // the end itself is inside
      {3, 11, kSet, -1, 3},     // past the end: refused, position kept
      {3, 8, kCur, -1, 3},
      {3, 1, kEnd, -1, 3},
      {3, static_cast<uint64_t>(-4), kCur, -1, 3},  // before the start
      {3, 0, 7, -1, 3},         // no such origin
  };
  for (const Case& c : cases) {
    stream.current = bytes + c.start;
    EXPECT_EQ(memorystream::Seek(stream, c.offset, c.origin), c.result) << c.offset << " from " << c.origin;
    EXPECT_EQ(memorystream::Tell(stream), c.position) << c.offset << " from " << c.origin;
  }
}

TEST_F(StreamFixture, ReadsWhatIsLeftAndNothingAtTheEnd) {
  uint8_t out[16];
  std::memset(out, 0xEE, sizeof(out));
  stream.current = bytes + 6;
  EXPECT_EQ(memorystream::Read(stream, out, 16), 4u);
  EXPECT_EQ(out[0], 6);
  EXPECT_EQ(out[3], 9);
  EXPECT_EQ(out[4], 0xEE);  // nothing written beyond what was read
  EXPECT_EQ(memorystream::Tell(stream), 10u);
  EXPECT_EQ(memorystream::Read(stream, out, 16), 0u);
  EXPECT_EQ(memorystream::Read(stream, out, 0), 0u);
}

}  // namespace
