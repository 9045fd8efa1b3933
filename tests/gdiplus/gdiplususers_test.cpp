#include <gtest/gtest.h>

#include "core/stdafx.h"

#include <objidl.h>

#include <gdiplus.h>

#include <atomic>
#include <thread>
#include <vector>

#include "shellext/contextmenu/bitmaps/gdiplusowners.h"
#include "shellext/contextmenu/bitmaps/gdiplususers.h"
#include "tests/common/gdipluswatch.h"

namespace {

class GdiplusUsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GdiplusUsers, 0u);
    ASSERT_TRUE(watch.Installed());
  }
  GdiplusWatch watch;
};

// A GDI+ call that works only while GDI+ runs.
bool GdiplusWorks() { return MakeArgbBitmap(4, 4) != nullptr; }

TEST_F(GdiplusUsersTest, FirstUserStartsLastUserShutsDownAndALaterUserStartsAfresh) {
  struct Step {
    bool acquire;
    uint32_t users;
    int startups;
    int shutdowns;
  };
  const Step steps[] = {
      {true, 1, 1, 0},   // first user starts GDI+
      {true, 2, 1, 0},   // a second user only counts
      {false, 1, 1, 0},  // one left: still running
      {false, 0, 1, 1},  // the last one shuts down
      {false, 0, 1, 1},  // a release without a user changes nothing
      {true, 1, 2, 1},   // a later user starts afresh
      {false, 0, 2, 2},
  };
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
    const Step& step = steps[i];
    if (step.acquire) {
      AcquireGdiplus();
    } else {
      ReleaseGdiplus();
    }
    EXPECT_EQ(GdiplusUsers, step.users) << "step " << i;
    EXPECT_EQ(watch.Startups(), step.startups) << "step " << i;
    EXPECT_EQ(watch.Shutdowns(), step.shutdowns) << "step " << i;
    // (Wine's GDI+ keeps working after a shut-down, so only the running side can be checked.)
    if (step.users > 0) {
      EXPECT_TRUE(GdiplusWorks()) << "step " << i;
    }
  }
}

TEST_F(GdiplusUsersTest, ManyThreadsNeverStartTwiceNorLoseGdiplusUnderALiveUser) {
  constexpr int kThreads = 12;
  constexpr int kRounds = 300;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, &failures]() {
      for (int round = 0; round < kRounds; ++round) {
        AcquireGdiplus();
        if (watch.Running() != 1 || !GdiplusWorks()) ++failures;
        ReleaseGdiplus();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(watch.MostRunning(), 1);
  EXPECT_EQ(watch.Startups(), watch.Shutdowns());
  EXPECT_GE(watch.Startups(), 1);
  EXPECT_EQ(GdiplusUsers, 0u);
  EXPECT_EQ(watch.Running(), 0);
}

}  // namespace
