// The logger when the system refuses: the log cannot be opened, a write fails or falls short, the rotation's
// rename or the reopen after it fails, the switch cannot be read. Logging goes quiet or goes on, nothing
// throws, the file keeps only whole lines, and the next refresh recovers.
#include "core/stdafx.h"

#include "shellext/host/logger.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/faultinject.h"
#include "tests/common/logfiles.h"
#include "tests/common/logswitch.h"
#include "tests/common/tempfiles.h"
#include "tests/common/wine.h"
#include "util/critsec.h"
#include "util/handleguard.h"

// This executable's log: a name of its own, so that it never meets the libraries' logs in the shared folder.
const wchar_t* GetLogFileName() {
  static const std::wstring name = L"ShellExtFaults-" + std::to_wstring(GetCurrentProcessId()) + L".log";
  return name.c_str();
}

namespace {

void CreateLogger() {
  CriticalSectionGuard guard(&LoggerLock);
  if (LoggerInstance == nullptr) LoggerInstance = new Logger();
}

using Texts = std::vector<std::wstring>;

class LoggerFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(logFolder.Ok());
    logSwitch.Remove();
  }
  void TearDown() override {
    DestroyLogger();
    for (const std::wstring& path : {log, old, log + L".del"}) DeleteFileW(path.c_str());
  }

  // The messages of the log, in order; every line must be whole.
  std::vector<std::wstring> Messages() {
    std::wstring text;
    EXPECT_TRUE(ReadLogText(log, &text));
    bool whole = false;
    std::vector<std::wstring> messages;
    for (const std::wstring& line : SplitLogLines(text, &whole)) {
      LogLine parsed;
      EXPECT_TRUE(ParseLogLine(line, &parsed)) << "a torn line of " << line.size() << " characters";
      messages.push_back(parsed.message);
    }
    EXPECT_TRUE(whole) << "text after the last line end";
    return messages;
  }

  const ScopedLogFolder logFolder;
  const std::wstring folder = logFolder.Path();
  const std::wstring log = folder + L"\\" + GetLogFileName();
  const std::wstring old = log + L".old";
  LogSwitch logSwitch{HKEY_CURRENT_USER, KEY_WOW64_64KEY};
};

TEST_F(LoggerFaultsTest, LogThatCannotBeOpenedLeavesLoggingOffUntilTheNextRefresh) {
  {
    ScopedFault open(Fault("CreateFileW", ERROR_ACCESS_DENIED).Times(Fault::kEveryCall).OnPath(GetLogFileName()));
    CreateLogger();
    EXPECT_GE(open.Failed(), 1);
    EXPECT_FALSE(LoggerInstance->IsEnabled());
    Log(L"lost");
    EXPECT_FALSE(Logger::RefreshEnabled());
  }
  EXPECT_TRUE(Logger::RefreshEnabled());
  Log(L"kept");
  EXPECT_EQ((Texts{L"=== start ===", L"kept"}), Messages());
}

// A write that fails loses its line only; one that falls short is completed.
TEST_F(LoggerFaultsTest, FailedOrShortWritesLeaveOnlyWholeLines) {
  const struct {
    const char* name;
    Fault fault;
    Texts expected;
  } cases[] = {
      {"disk full", Fault("WriteFile", ERROR_DISK_FULL), {L"=== start ===", L"next"}},
      {"short by an odd count", Fault::ShortWrite(7), {L"=== start ===", L"line", L"next"}},
      {"nothing written", Fault::ShortWrite(0), {L"=== start ===", L"next"}},
      {"flush fails", Fault("FlushFileBuffers", ERROR_DISK_FULL), {L"=== start ===", L"line", L"next"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CreateLogger();
    {
      ScopedFault fault(c.fault);
      Log(L"line");
      EXPECT_EQ(1, fault.Failed());
    }
    Log(L"next");
    EXPECT_TRUE(LoggerInstance->IsFileOpen());
    EXPECT_EQ(c.expected, Messages());
    DestroyLogger();
    DeleteFileW(log.c_str());
  }
}

// The rename to ".old" fails: the big log is dropped instead and a new one begins.
TEST_F(LoggerFaultsTest, RotationWhoseRenameFailsDropsTheBigLog) {
  ASSERT_TRUE(SetFileSizeTo(log, kLogRotateSize));
  {
    ScopedFault move(Fault("MoveFileExW", ERROR_ACCESS_DENIED).OnPath(L".old"));
    CreateLogger();  // the start line takes it over the limit
    EXPECT_EQ(1, move.Failed());
  }
  EXPECT_FALSE(PathExists(old));
  EXPECT_FALSE(PathExists(log + L".del"));
  Log(L"after");
  EXPECT_EQ((Texts{L"=== start ===", L"after"}), Messages());
}

TEST_F(LoggerFaultsTest, RotationThatCanNeitherRenameNorDeleteKeepsLogging) {
  ASSERT_TRUE(SetFileSizeTo(log, kLogRotateSize));
  {
    ScopedFault move(Fault("MoveFileExW", ERROR_ACCESS_DENIED).Times(Fault::kEveryCall));
    ScopedFault remove(Fault("DeleteFileW", ERROR_ACCESS_DENIED).Times(Fault::kEveryCall));
    CreateLogger();
    Log(L"still written");
    EXPECT_GE(move.Failed(), 2);
    EXPECT_TRUE(LoggerInstance->IsFileOpen());
  }
  EXPECT_FALSE(PathExists(old));
  std::wstring tail;
  ASSERT_TRUE(ReadLogText(log, &tail, kLogRotateSize));
  EXPECT_NE(std::wstring::npos, tail.find(L") still written\r\n"));
}

// The file cannot be opened again after the rotation: logging goes off, and the next refresh begins the new log.
TEST_F(LoggerFaultsTest, FailedReopenAfterRotationRecoversAtTheNextRefresh) {
  CreateLogger();
  ASSERT_TRUE(SetFileSizeTo(log, kLogRotateSize));
  {
    ScopedFault open(Fault("CreateFileW", ERROR_ACCESS_DENIED).Times(Fault::kEveryCall).OnPath(GetLogFileName()));
    Log(L"over the limit");
    EXPECT_GE(open.Failed(), 1);
    EXPECT_FALSE(LoggerInstance->IsFileOpen());
    Log(L"lost");
  }
  EXPECT_TRUE(PathExists(old));
  EXPECT_TRUE(Logger::RefreshEnabled());
  Log(L"back");
  EXPECT_EQ((Texts{L"=== start ===", L"back"}), Messages());
}

// Where deleting a file that others hold frees its name at once, the rotation of another process that drops
// the log shows here as a deletion with a new log already at the path: the logger follows it instead of going
// silent, which it does only when nothing is at the path (the user deleted the log).
TEST_F(LoggerFaultsTest, DeletionWithANewLogAtThePathIsFollowed) {
  SKIP_UNDER_WINE("a deleted file is never reported as pending deletion");
  CreateLogger();
  ASSERT_TRUE(DeleteFileW(log.c_str()));
  if (!WriteWholeFile(log, "")) GTEST_SKIP() << "this system keeps the name of a deleted file while it is open";
  Log(L"follows");
  EXPECT_TRUE(LoggerInstance->IsFileOpen());
  EXPECT_EQ((Texts{L"=== start ===", L"follows"}), Messages());
}

// A switch that cannot be read counts as absent: logging is on, even where "ShellExtLog" says 0.
TEST_F(LoggerFaultsTest, SwitchThatCannotBeReadMeansLoggingOn) {
  const struct {
    const char* name;
    Fault fault;
  } cases[] = {
      {"key cannot be opened", Fault("RegOpenKeyExW", ERROR_ACCESS_DENIED).Times(Fault::kEveryCall).OnPath(L"Pemrick")},
      {"value cannot be read",
       Fault("RegQueryValueExW", ERROR_ACCESS_DENIED).Times(Fault::kEveryCall).OnPath(L"ShellExtLog")},
  };
  ASSERT_TRUE(logSwitch.SetDword(0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      ScopedFault fault(c.fault);
      CreateLogger();
      EXPECT_GE(fault.Failed(), 1);
      EXPECT_TRUE(LoggerInstance->IsEnabled());
      EXPECT_TRUE(Logger::RefreshEnabled());
    }
    EXPECT_FALSE(Logger::RefreshEnabled()) << "readable again: the switch says off";
    DestroyLogger();
    DeleteFileW(log.c_str());
  }
}

// Another process that hangs while it holds the log's mutex: the first line waits for it once, later lines
// only try it, and every line is still written; once the mutex has been had again, a new hang is waited for.
TEST_F(LoggerFaultsTest, LogMutexHeldByAHungWriterCostsOneWaitNotOnePerLine) {
  CreateLogger();
  ASSERT_TRUE(LoggerInstance->IsFileOpen());
  const std::wstring name = SharedLogMutexName(LoggerInstance->GetPath());
  // A mutex is re-entrant for its owner thread: the hung writer is another thread, which holds the mutex
  // while lines are written, and lets go.
  auto whileHeld = [&](const std::function<void()>& lines) {
    const ScopedHandle taken(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const ScopedHandle letGo(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread holder([&] {
      const ScopedHandle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
      WaitForSingleObject(mutex.get(), INFINITE);
      SetEvent(taken.get());
      WaitForSingleObject(letGo.get(), INFINITE);
      ReleaseMutex(mutex.get());
    });
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(taken.get(), 10000));
    const ULONGLONG start = GetTickCount64();
    lines();
    const ULONGLONG elapsed = GetTickCount64() - start;
    SetEvent(letGo.get());
    holder.join();
    return elapsed;
  };
  // One wait of half a second, not ten.
  EXPECT_LT(whileHeld([] { for (int i = 0; i < 10; ++i) Log(L"line %d", i); }), 2500u);
  Log(L"after");  // takes the free mutex, which ends the stall
  EXPECT_GE(whileHeld([] { Log(L"waited"); }), 400u) << "the next hang is waited for again";
  Texts expected = {L"=== start ==="};
  for (int i = 0; i < 10; ++i) expected.push_back(L"line " + std::to_wstring(i));
  expected.push_back(L"after");
  expected.push_back(L"waited");
  EXPECT_EQ(expected, Messages());
}

}  // namespace
