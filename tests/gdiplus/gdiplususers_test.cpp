#include <gtest/gtest.h>

#include "core/stdafx.h"

#include <objidl.h>

#include <gdiplus.h>

#include <atomic>
#include <thread>
#include <vector>

#include "shellext/contextmenu/bitmaps/gdiplusowners.h"
#include "shellext/contextmenu/bitmaps/gdiplususers.h"
#include "tests/common/importpatch.h"

namespace {

// Counts the start-ups and shut-downs that the library's code makes, and the most start-ups alive at once.
std::atomic<int> startups{0};
std::atomic<int> shutdowns{0};
std::atomic<int> running{0};
std::atomic<int> mostRunning{0};
decltype(&Gdiplus::GdiplusStartup) realStartup = nullptr;
decltype(&Gdiplus::GdiplusShutdown) realShutdown = nullptr;

Gdiplus::Status WINAPI CountingStartup(ULONG_PTR* token, const Gdiplus::GdiplusStartupInput* input,
                                       Gdiplus::GdiplusStartupOutput* output) {
  ++startups;
  int now = ++running;
  int most = mostRunning.load();
  while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
  }
  return realStartup(token, input, output);
}

VOID WINAPI CountingShutdown(ULONG_PTR token) {
  ++shutdowns;
  --running;
  realShutdown(token);
}

class GdiplusUsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GdiplusUsers, 0u);
    startups = 0;
    shutdowns = 0;
    running = 0;
    mostRunning = 0;
    ASSERT_TRUE(startupHook.Installed());
    ASSERT_TRUE(shutdownHook.Installed());
    realStartup = startupHook.Original<decltype(&Gdiplus::GdiplusStartup)>();
    realShutdown = shutdownHook.Original<decltype(&Gdiplus::GdiplusShutdown)>();
  }
  ScopedImportRedirect startupHook{GetModuleHandleW(nullptr), "GdiplusStartup", &CountingStartup,
                                   &Gdiplus::GdiplusStartup};
  ScopedImportRedirect shutdownHook{GetModuleHandleW(nullptr), "GdiplusShutdown", &CountingShutdown,
                                    &Gdiplus::GdiplusShutdown};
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
    EXPECT_EQ(startups.load(), step.startups) << "step " << i;
    EXPECT_EQ(shutdowns.load(), step.shutdowns) << "step " << i;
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
    threads.emplace_back([&failures]() {
      for (int round = 0; round < kRounds; ++round) {
        AcquireGdiplus();
        if (running.load() != 1 || !GdiplusWorks()) ++failures;
        ReleaseGdiplus();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(mostRunning.load(), 1);
  EXPECT_EQ(startups.load(), shutdowns.load());
  EXPECT_GE(startups.load(), 1);
  EXPECT_EQ(GdiplusUsers, 0u);
  EXPECT_EQ(running.load(), 0);
}

}  // namespace
