// Per-thread I/O accounting of handles whose accounting is on (no handle of the system has it on).
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "fs/util/handle.h"
#include "fs/util/pathvector.h"
#include "tests/handles/handle_fixture.h"

namespace {

class IoStatsTest : public ScratchFolderTest {};

class AccountedFile : public FileHandle {
 public:
  explicit AccountedFile(const std::wstring& path) : FileHandle(path) { EnableAccounting(); }
};

class AccountedStream : public StreamHandle {
 public:
  explicit AccountedStream(const PathVector& path) : StreamHandle(path) { EnableAccounting(); }
};

struct Snapshot {
  bool present;
  uintptr_t read;
  uintptr_t written;
  uint64_t tick;
};

Snapshot Take() {
  IoStats* s = GetIoStatsMap().Find(GetCurrentThreadId());
  if (s == nullptr) return {false, 0, 0, 0};
  return {true, s->bytesRead.load(), s->bytesWritten.load(), s->firstActivityTick.load()};
}

TEST_F(IoStatsTest, HandlesWithoutAccountingLeaveNoRecord) {
  const std::wstring path = In(L"plain.txt");
  std::thread([&] {
    FileHandle file(path);
    ASSERT_TRUE(file.Open(kOpenCreateTruncate, false));
    Snapshot before = Take();
    EXPECT_EQ(file.Write("abc", 3), 3u);
    Snapshot after = Take();
    EXPECT_EQ(after.present, before.present);
    EXPECT_EQ(after.written, before.written);
  }).join();
}

// Runs on a thread of its own so the counters start from that thread's record. Windows may hand out a
// thread id again, so a record that already exists is compared by difference.
TEST_F(IoStatsTest, AnEmptyTransferMakesTheRecordButCountsNothing) {
  const std::wstring path = In(L"empty.txt");
  ASSERT_TRUE(WriteWholeFile(path, ""));
  std::thread([&] {
    AccountedFile file(path);
    ASSERT_TRUE(file.Open(kOpenRead, false));
    Snapshot before = Take();
    char c;
    EXPECT_EQ(file.Read(&c, 1), 0u);
    Snapshot after = Take();
    EXPECT_TRUE(after.present);
    EXPECT_EQ(after.read, before.read);
    EXPECT_EQ(after.tick, before.tick);
    if (!before.present) {
      EXPECT_EQ(after.tick, 0u);
    }
  }).join();
}

TEST_F(IoStatsTest, ReadsAndWritesOfFilesAndStreamsAreCounted) {
  const std::wstring path = In(L"counted.txt");
  ASSERT_TRUE(WriteWholeFile(path, "host"));
  std::thread([&] {
    Snapshot before = Take();
    AccountedFile file(path);
    ASSERT_TRUE(file.Open(kOpenReadWrite, false));
    EXPECT_EQ(file.WriteAt("12345", 5, 0), 5u);
    char buffer[8];
    EXPECT_EQ(file.ReadAt(buffer, 3, 0), 3u);
    file.Close();
    AccountedStream stream{PathVector(path + L"\\s")};
    ASSERT_TRUE(stream.Open(kOpenCreateTruncate, false));
    EXPECT_EQ(stream.Write("ab", 2), 2u);
    EXPECT_EQ(stream.Write("ab", 0), 0u);  // refused before the transfer: not accounted at all
    EXPECT_EQ(stream.ReadAt(buffer, 2, 0), 2u);
    Snapshot after = Take();
    ASSERT_TRUE(after.present);
    EXPECT_EQ(after.written - before.written, 7u);
    EXPECT_EQ(after.read - before.read, 5u);
    EXPECT_NE(after.tick, 0u);
  }).join();
}

TEST_F(IoStatsTest, AClosedGateHoldsAccountedTransfersBack) {
  const std::wstring path = In(L"gate.txt");
  std::atomic<int> stage{0};
  std::atomic<uint32_t> threadId{0};
  std::thread worker([&] {
    AccountedFile file(path);
    // EXPECT, not ASSERT: leaving early would keep the main thread waiting for stage 1 forever.
    EXPECT_TRUE(file.Open(kOpenCreateTruncate, false));
    file.Write("", 0);  // makes the record
    threadId = GetCurrentThreadId();
    stage = 1;
    while (stage.load() != 2) Sleep(1);
    file.Write("abcd", 4);
    stage = 3;
  });
  while (stage.load() != 1) Sleep(1);
  IoStats& stats = GetIoStatsMap().Get(threadId.load());
  const uintptr_t before = stats.bytesWritten.load();
  EnterCriticalSection(&stats.gate);
  stats.gateClosed = true;
  stage = 2;
  Sleep(100);
  EXPECT_EQ(stage.load(), 2);
  EXPECT_EQ(stats.bytesWritten.load(), before);
  LeaveCriticalSection(&stats.gate);
  worker.join();
  stats.gateClosed = false;
  EXPECT_EQ(stage.load(), 3);
  EXPECT_EQ(stats.bytesWritten.load() - before, 4u);
}

}  // namespace
