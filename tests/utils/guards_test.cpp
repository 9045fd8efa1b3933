// The critical-section guard, the handle and registry-key owners and the must-succeed allocations.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "core/alloc.h"
#include "util/critsec.h"
#include "util/handleguard.h"

namespace {

class CriticalSectionGuardTest : public ::testing::Test {
 protected:
  CriticalSectionGuardTest() { InitializeCriticalSection(&lock); }
  ~CriticalSectionGuardTest() override { DeleteCriticalSection(&lock); }

  // Whether another thread can take the lock right now.
  bool FreeForOtherThreads() {
    bool entered = false;
    std::thread other([&] {
      entered = TryEnterCriticalSection(&lock) != FALSE;
      if (entered) LeaveCriticalSection(&lock);
    });
    other.join();
    return entered;
  }

  CRITICAL_SECTION lock;
};

TEST_F(CriticalSectionGuardTest, HoldsTheLockForItsLifetime) {
  {
    CriticalSectionGuard guard(&lock);
    EXPECT_FALSE(FreeForOtherThreads());
    CriticalSectionGuard nested(&lock);  // recursive on the owning thread
    EXPECT_FALSE(FreeForOtherThreads());
  }
  EXPECT_TRUE(FreeForOtherThreads());
}

TEST_F(CriticalSectionGuardTest, LeavesAtMostOnce) {
  EnterCriticalSection(&lock);  // the outer hold that a second leave would break
  {
    CriticalSectionGuard guard(&lock);
    EXPECT_EQ(lock.RecursionCount, 2);
    guard.Leave();
    EXPECT_EQ(lock.RecursionCount, 1);
    guard.Leave();
  }
  EXPECT_EQ(lock.RecursionCount, 1);
  EXPECT_FALSE(FreeForOtherThreads());
  LeaveCriticalSection(&lock);
  EXPECT_TRUE(FreeForOtherThreads());
}

TEST_F(CriticalSectionGuardTest, NullLockDoesNothing) {
  { CriticalSectionGuard guard(nullptr); }
  CriticalSectionGuard guard(nullptr);
  guard.Leave();
  EXPECT_TRUE(FreeForOtherThreads());
}

bool IsOpen(HANDLE h) {
  DWORD flags = 0;
  return GetHandleInformation(h, &flags) != FALSE;
}

HANDLE NewEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

TEST(ScopedHandleTest, ClosesWhatItOwnsExactlyOnce) {
  HANDLE raw = NewEvent();
  { ScopedHandle owner(raw); }
  EXPECT_FALSE(IsOpen(raw));

  HANDLE kept = NewEvent();
  ScopedHandle released(kept);
  EXPECT_EQ(released.release(), kept);
  EXPECT_FALSE(released);
  released.reset();
  EXPECT_TRUE(IsOpen(kept));
  CloseHandle(kept);

  HANDLE first = NewEvent(), second = NewEvent();
  ScopedHandle owner(first);
  owner.reset(second);
  EXPECT_FALSE(IsOpen(first));
  owner.reset(second);  // the same handle again is not closed
  EXPECT_TRUE(IsOpen(second));
  HANDLE* slot = owner.put();
  EXPECT_FALSE(IsOpen(second));
  *slot = NewEvent();
  EXPECT_TRUE(owner);
}

TEST(ScopedHandleTest, MovesOwnership) {
  HANDLE raw = NewEvent();
  ScopedHandle a(raw);
  ScopedHandle b(std::move(a));
  EXPECT_FALSE(a);
  EXPECT_EQ(b.get(), raw);
  ScopedHandle c;
  c = std::move(b);
  EXPECT_EQ(c.get(), raw);
  EXPECT_TRUE(IsOpen(raw));
  c = ScopedHandle();
  EXPECT_FALSE(IsOpen(raw));
}

TEST(ScopedHandleTest, NullAndInvalidAreEmpty) {
  EXPECT_FALSE(ScopedHandle());
  ScopedHandle invalid(INVALID_HANDLE_VALUE);
  EXPECT_FALSE(invalid);
  EXPECT_EQ(invalid.get(), INVALID_HANDLE_VALUE);  // kept as stored, for callers that compare with it
  invalid.reset();
  // INVALID_HANDLE_VALUE is also the current-process pseudo handle: it must never have been closed.
  EXPECT_NE(WaitForSingleObject(GetCurrentProcess(), 0), WAIT_FAILED);
}

TEST(ScopedRegKeyTest, ClosesTheKey) {
  ScopedRegKey key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, key.put()), ERROR_SUCCESS);
  ASSERT_TRUE(key);
  const HKEY raw = key.get();
  ScopedRegKey moved(std::move(key));
  EXPECT_FALSE(key);
  EXPECT_EQ(RegQueryInfoKeyW(raw, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  moved.reset();
  EXPECT_NE(RegQueryInfoKeyW(raw, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
}

TEST(MustAllocTest, AllocatesAndKeepsContent) {
  char* block = static_cast<char*>(MustMalloc(4));
  std::memcpy(block, "abc", 4);
  block = static_cast<char*>(MustRealloc(block, 1 << 20));
  EXPECT_STREQ(block, "abc");
  block = static_cast<char*>(MustRealloc(block, 0));  // never freed behind the caller's back
  EXPECT_NE(block, nullptr);
  std::free(block);
  void* empty = MustMalloc(0);
  EXPECT_NE(empty, nullptr);
  std::free(empty);
  void* fresh = MustRealloc(nullptr, 16);
  EXPECT_NE(fresh, nullptr);
  std::free(fresh);
}

// No memory can satisfy these: the process must end with the assertion, not hand out null.
volatile size_t impossibleSize = SIZE_MAX - 16;

TEST(MustAllocDeathTest, ExhaustionEndsTheProcess) {
  EXPECT_EXIT(MustMalloc(impossibleSize), ::testing::ExitedWithCode(3),
              "\nassert failed core\\\\stdafx:459 \\(33947651\\)\n");
  EXPECT_EXIT(
      {
        void* block = MustMalloc(8);
        MustRealloc(block, impossibleSize);
      },
      ::testing::ExitedWithCode(3), "\nassert failed core\\\\stdafx:466 \\(33947651\\)\n");
}

}  // namespace
