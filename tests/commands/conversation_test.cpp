// The sender thread's conversation with the pipe: what it does when the server cannot take message mode,
// never reads, is busy, or gets a message longer than its pipe buffer; and when it reads its clock.
#include "tests/commands/sender_support.h"

#include "shellext/contextmenu/commands/senderthread.h"
#include "shellext/host/moduleglobals.h"

#include <algorithm>

namespace {

// The per-user pipe, as the application serves it.
const wchar_t* const kPipe = L"\\\\.\\pipe\\pemrickcmd_pemrick";

ULONGLONG ElapsedMs(ULONGLONG since) { return GetTickCount64() - since; }

uint32_t LiveObjects() { return *static_cast<volatile uint32_t*>(&ObjectCount); }

bool CountReaches(uint32_t value, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (LiveObjects() != value && GetTickCount64() < end) Sleep(10);
  return LiveObjects() == value;
}

// One path of 32,770 UTF-16 code units (the longest the menu sends): six ASCII characters, then CJK ones of
// three UTF-8 bytes each.
std::wstring LongCjkPath() { return L"C:\\ab\\" + std::wstring(32764, L'\u6587'); }
std::string LongCjkPathUtf8() {
  std::string bytes = "C:\\ab\\";
  for (int i = 0; i < 32764; ++i) bytes += "\xE6\x96\x87";
  return bytes;
}

// The clock's reads of a wait that gave up at thirty seconds on a clock moving three seconds a read: the
// first, then ten looks about 100 ms apart in real time (not a busy loop, not once a second).
void ExpectLooksEvery100msForThirtySeconds(const RecordingClock& clock) {
  const std::vector<uint64_t> reads = clock.Reads();
  EXPECT_EQ(reads.size(), 11u);
  const std::vector<uint64_t> gaps = Gaps(reads);
  ASSERT_FALSE(gaps.empty());
  EXPECT_GE(*std::min_element(gaps.begin(), gaps.end()), 50u);
  EXPECT_LE(Median(gaps), 500u);
}

using Conversation = CommandTest;

TEST_F(Conversation, MessageLongerThanThePipeBufferArrivesWhole) {
  StandIn app({L"--exit-after-messages=1"});
  ASSERT_TRUE(app.WaitAnnounced(false));
  const std::string expected = "d6:actioni7e5:filesl98298:" + LongCjkPathUtf8() + "e4:lasti1ee";
  ASSERT_EQ(expected.size(), 98335u);
  CommandSenderThread(kPipe, ShareQueue({LongCjkPath()}));
  ASSERT_TRUE(app.WaitExit());
  const StandInRecord record = app.Record();
  ASSERT_EQ(record.connections.size(), 1u);
  ASSERT_EQ(record.connections[0].messages.size(), 1u);
  EXPECT_EQ(record.connections[0].messages[0].size(), 98335u);
  EXPECT_TRUE(record.connections[0].messages[0] == expected) << "the message arrived changed";
}

TEST_F(Conversation, ServerThatCannotTakeMessageModeGetsNothing) {
  // A byte pipe refuses message read mode; the pipe is closed unwritten.
  StandIn app({L"--byte-mode", L"--exit-after-connections=1"});
  ASSERT_TRUE(app.WaitAnnounced(false));
  CommandSenderThread(kPipe, PathQueue(3, {L"C:\\one.txt", L"C:\\two.txt"}));
  ASSERT_TRUE(app.WaitExit());
  const StandInRecord record = app.Record();
  ASSERT_EQ(record.connections.size(), 1u);
  EXPECT_TRUE(record.connections[0].ended);
  EXPECT_EQ(record.connections[0].messages, std::vector<std::string>{});
}

TEST_F(Conversation, BusyPipeIsGivenUpAtOnce) {
  StandIn app({L"--busy"});
  ASSERT_TRUE(app.WaitAnnounced(false));
  const ULONGLONG start = GetTickCount64();
  CommandSenderThread(kPipe, PathQueue(3, {L"C:\\one.txt"}));
  // Opening a busy pipe fails at once; a wait for it (even two seconds) would show here.
  EXPECT_LT(ElapsedMs(start), 1000u);
  EXPECT_EQ(app.Record().connections.size(), 0u);
}

TEST_F(Conversation, ServerThatNeverReadsIsGivenUpAfterThirtySecondsOfTheClock) {
  // The stand-in's pipe holds 64 KiB: the long message's write waits for a reader that never comes.
  StandIn app({L"--no-read", L"--lifetime-ms=15000"});
  ASSERT_TRUE(app.WaitAnnounced(false));
  auto queue = ShareQueue({LongCjkPath()});
  queue->push_back(std::move(PathQueue(3, {L"C:\\after.txt"})->front()));
  // Three seconds pass between reads: ten looks after the one at the opening reach thirty.
  RecordingClock clock(3000);
  const ULONGLONG start = GetTickCount64();
  CommandSenderThread(kPipe, std::move(queue));
  const ULONGLONG took = ElapsedMs(start);
  ExpectLooksEvery100msForThirtySeconds(clock);
  EXPECT_LT(took, 8000u) << "the thread stayed until the server went away";
  // One connection, never opened again.
  EXPECT_EQ(app.Record().connections.size(), 1u);
}

TEST_F(Conversation, SenderIsCountedWhileAServerHoldsIt) {
  SetSenderThreadStarter(nullptr);
  auto app = std::make_unique<StandIn>(std::vector<std::wstring>{L"--no-read", L"--lifetime-ms=30000"});
  ASSERT_TRUE(app->WaitAnnounced(false));
  const uint32_t before = LiveObjects();
  StartSenderThread(kPipe, ShareQueue({LongCjkPath()}));
  EXPECT_TRUE(CountReaches(before + 1, 10000)) << "the running sender is not counted";
  Sleep(300);
  EXPECT_EQ(LiveObjects(), before + 1) << "the sender stopped being counted while it still writes";
  // The server goes away: the write fails and the thread ends.
  app.reset();
  EXPECT_TRUE(CountReaches(before, 30000)) << "the sender thread did not end";
}

TEST_F(Conversation, WaitForTheStartedApplicationLooksEvery100msForThirtySeconds) {
  InstalledApplication installed;
  ASSERT_TRUE(installed.Install({L"--no-announce", L"--lifetime-ms=15000"}));
  RecordingClock clock(3000);
  CommandSenderThread(L"", PathQueue(3, {L"C:\\one.txt"}));
  // The start, then ten looks three seconds apart on the clock.
  ExpectLooksEvery100msForThirtySeconds(clock);
  EXPECT_NE(installed.WaitForRecord(0, 10000).processId, 0u) << "the application was not started";
}

}  // namespace
