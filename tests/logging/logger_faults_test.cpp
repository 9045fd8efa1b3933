// The logger when the system refuses: the log cannot be opened, a write fails or falls short, the rotation's
// rename or the reopen after it fails, the switch cannot be read. Logging goes quiet or goes on, nothing
// throws, the file keeps only whole lines, and the next refresh recovers.
#include "core/stdafx.h"

#include "shellext/host/logger.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "tests/common/childprocess.h"
#include "tests/common/faultinject.h"
#include "tests/common/logfiles.h"
#include "tests/common/logswitch.h"
#include "tests/common/tempfiles.h"
#include "tests/common/wine.h"
#include "tools/testhost/hostprocess.h"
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
    for (const std::wstring& path : {log, old}) DeleteFileW(path.c_str());
    for (const std::wstring& name : DropFiles()) DeleteFileW((folder + L"\\" + name).c_str());
  }

  std::vector<std::wstring> DropFiles() const { return LogDropFiles(log); }

  // The lines of the log as text, split at CR LF; the text must end with one.
  Texts RawLines() {
    std::wstring text;
    EXPECT_TRUE(ReadLogText(log, &text));
    bool whole = false;
    const Texts lines = SplitLogLines(text, &whole);
    EXPECT_TRUE(whole) << "text after the last line end";
    return lines;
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

// The disk fills up in the middle of a line: the write falls short, its completion fails, then writes succeed
// again. The torn line stays the one damaged line: the next line begins on a line of its own and at a whole
// UTF-16 code unit, also after an odd count of bytes, so every line after it reads back whole.
TEST_F(LoggerFaultsTest, TornLineLeavesEveryLaterLineWhole) {
  const struct {
    uint32_t bytes;
    size_t fragment;  // characters of the torn line that read back (its last one completed by a zero byte)
  } cases[] = {{1, 1}, {7, 4}, {8, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    CreateLogger();
    {
      ScopedFault torn(Fault::TornWrite(c.bytes, ERROR_DISK_FULL));
      Log(L"torn");
      EXPECT_EQ(2, torn.Failed());
    }
    Log(L"next");
    Log(L"and the next");
    const Texts lines = RawLines();
    ASSERT_EQ(4u, lines.size());
    LogLine parsed;
    EXPECT_TRUE(ParseLogLine(lines[0], &parsed));
    EXPECT_EQ(L"=== start ===", parsed.message);
    // The torn line's first characters are those of the time stamp (the year's digits).
    EXPECT_EQ(c.fragment, lines[1].size());
    EXPECT_EQ(lines[2].substr(0, c.fragment), lines[1]);
    ASSERT_TRUE(ParseLogLine(lines[2], &parsed)) << "the line after the torn one";
    EXPECT_EQ(L"next", parsed.message);
    ASSERT_TRUE(ParseLogLine(lines[3], &parsed));
    EXPECT_EQ(L"and the next", parsed.message);
    EXPECT_EQ(0u, FileSizeOf(log) % 2);
    DestroyLogger();
    DeleteFileW(log.c_str());
  }
}

// Another process tore its line with an odd count of bytes and could not mend it: the next writer realigns.
TEST_F(LoggerFaultsTest, OddSizeLeftByAnotherWriterIsRealigned) {
  CreateLogger();
  {
    const ScopedHandle other(CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                         FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(other);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(other.get(), "X", 1, &written, nullptr));
  }
  Log(L"next");
  const Texts lines = RawLines();
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ(L"X", lines[1]);
  LogLine parsed;
  ASSERT_TRUE(ParseLogLine(lines[2], &parsed));
  EXPECT_EQ(L"next", parsed.message);
}

// A dropped log leaves by a name of this drop alone. A file still held under the name of an earlier drop (here
// held without delete sharing, as one pending deletion refuses a rename onto it) does not stop the drop, while
// another writer holds the big log: the new log begins at once, and the lines go into it, not into the file
// that is about to vanish. Leftovers of earlier drops go at a drop that succeeds, a held one when it is let go.
TEST_F(LoggerFaultsTest, DropTakesANameOfItsOwnAndClearsLeftovers) {
  const std::wstring legacy = log + L".del";
  const std::wstring killed = log + L".4242.7.del";     // a process ended between its rename and its delete
  const std::wstring unrelated = folder + L"\\Other-" + std::to_wstring(GetCurrentProcessId()) + L".log.1.del";
  ASSERT_TRUE(WriteWholeFile(old, "keep"));
  ASSERT_TRUE(WriteWholeFile(killed, "left"));
  ASSERT_TRUE(WriteWholeFile(unrelated, "not ours"));
  ASSERT_TRUE(WriteWholeFile(legacy, "held"));
  ScopedHandle heldDrop(CreateFileW(legacy.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(heldDrop);
  ASSERT_TRUE(SetFileSizeTo(log, kLogRotateSize));
  ScopedHandle otherWriter(CreateFileW(log.c_str(), FILE_APPEND_DATA,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(otherWriter);

  CreateLogger();  // the start line takes it over the limit
  Log(L"after");
  EXPECT_EQ("keep", FileBytes(old));
  EXPECT_LT(FileSizeOf(log), 4096u) << "the big log is still at the path";
  EXPECT_EQ((Texts{L"=== start ===", L"after"}), Messages());
  EXPECT_FALSE(PathExists(killed));
  EXPECT_EQ("not ours", FileBytes(unrelated));
  DeleteFileW(unrelated.c_str());

  otherWriter.reset();
  heldDrop.reset();
  EXPECT_EQ((std::vector<std::wstring>{GetLogFileName() + std::wstring(L".del")}), DropFiles())
      << "only the file that was held when the drop cleared up";
  // The next drop clears that one too.
  ASSERT_TRUE(SetFileSizeTo(log, kLogRotateSize));
  Log(L"over the limit");
  EXPECT_TRUE(DropFiles().empty());
  EXPECT_EQ((Texts{L"=== start ==="}), Messages());
}

// Another process rotated the log, and this one cannot open the new file when it follows: logging goes off
// instead of silent, and the next refresh begins writing the new log.
TEST_F(LoggerFaultsTest, FailedReopenAfterAnotherProcessRotatedRecoversAtTheNextRefresh) {
  CreateLogger();
  ASSERT_TRUE(LoggerInstance->IsFileOpen());
  // The other process's rotation: the log moved to ".old", a new log begun with its start line.
  ASSERT_TRUE(MoveFileW(log.c_str(), old.c_str()));
  const std::wstring otherStart = L"2027-01-01 00:00:00.000 (other.exe:1) === start ===\r\n";
  ASSERT_TRUE(WriteWholeFile(log, std::string(reinterpret_cast<const char*>(otherStart.data()),
                                              otherStart.size() * sizeof(wchar_t))));
  {
    // The first open of the path only asks which file is there; the second is the reopen.
    ScopedFault open(
        Fault("CreateFileW", ERROR_ACCESS_DENIED).OnCall(2).Times(Fault::kEveryCall).OnPath(GetLogFileName()));
    Log(L"lost");
    EXPECT_GE(open.Failed(), 1);
    EXPECT_FALSE(LoggerInstance->IsFileOpen());
    Log(L"lost too");
  }
  EXPECT_TRUE(Logger::RefreshEnabled());
  Log(L"back");
  EXPECT_EQ((Texts{L"=== start ===", L"=== start ===", L"back"}), Messages());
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
  EXPECT_TRUE(DropFiles().empty());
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

// A writer killed while it holds the log's mutex leaves it abandoned: the next writer owns it all the same and
// carries on at once, and lets go of it again, so that a later hang is waited for as before.
TEST_F(LoggerFaultsTest, MutexOfAKilledWriterIsTakenOverAtOnce) {
  CreateLogger();
  ASSERT_TRUE(LoggerInstance->IsFileOpen());
  const std::wstring eventName = L"PemrickLogHold-" + std::to_wstring(GetCurrentProcessId());
  const ScopedHandle holding(CreateEventW(nullptr, FALSE, FALSE, (L"Local\\" + eventName).c_str()));
  ASSERT_TRUE(holding);
  const std::wstring program = ExecutableDirectory() + L"\\logwriter.exe";
  struct Holder {
    ScopedHandle process;
    ~Holder() { Kill(); }
    void Kill() {
      if (!process) return;
      TerminateProcess(process.get(), 1);
      WaitForSingleObject(process.get(), 10000);
      process.reset();
    }
  };
  // Starts a logwriter that takes the mutex and keeps it; true once it holds it.
  auto startHolder = [&](Holder* holder) {
    ChildProcess child;
    DWORD error = 0;
    if (!StartChildProcess(program, QuoteArgument(program) + L" hold " + QuoteArgument(LoggerInstance->GetPath()) +
                                        L" " + eventName,
                           &child, &error)) {
      ADD_FAILURE() << "logwriter does not start: " << error;
      return false;
    }
    holder->process = std::move(child.process);
    const HANDLE waits[] = {holding.get(), holder->process.get()};
    return WaitForMultipleObjects(2, waits, FALSE, 10000) == WAIT_OBJECT_0;
  };
  auto timed = [](const wchar_t* message) {
    const ULONGLONG start = GetTickCount64();
    Log(message);
    return GetTickCount64() - start;
  };

  // A line that waited for the mutex takes its whole wait of 500 ms; one that took it over at once stays below,
  // with room for a flush on a loaded machine.
  constexpr ULONGLONG kAtOnceMs = 450;
  Holder first;
  ASSERT_TRUE(startHolder(&first));
  first.Kill();
  EXPECT_LT(timed(L"after the holder was killed"), kAtOnceMs);
  Holder second;
  ASSERT_TRUE(startHolder(&second)) << "the mutex was not let go after it was taken over";
  EXPECT_GE(timed(L"waited"), 400u) << "the next hang is waited for again";
  second.Kill();
  EXPECT_LT(timed(L"after the second holder was killed"), kAtOnceMs);
  EXPECT_EQ((Texts{L"=== start ===", L"after the holder was killed", L"waited", L"after the second holder was killed"}),
            Messages());
}

}  // namespace
