#include "core/stdafx.h"

#include "shellext/host/logger.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shellext/host/moduleglobals.h"
#include "tests/common/logfiles.h"
#include "tests/common/logswitch.h"
#include "tests/common/syncfolder.h"
#include "tests/common/tempfiles.h"
#include "tests/common/wine.h"
#include "util/critsec.h"

// Allocation failure on demand: when FailAllocationAt is n > 0, the n-th allocation through operator new from
// then on throws std::bad_alloc (and disarms). Armed only around single calls, with no other thread running.
// The run-time's own operator delete releases these blocks: it frees with free(), as its operator new
// allocates with malloc().
int FailAllocationAt = 0;

void* operator new(std::size_t size) {
  if (FailAllocationAt > 0 && --FailAllocationAt == 0) throw std::bad_alloc();
  void* block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// This executable's log: a name of its own, so that it never meets the libraries' logs in the shared folder.
const wchar_t* GetLogFileName() {
  static const std::wstring name = L"ShellExtTest-" + std::to_wstring(GetCurrentProcessId()) + L".log";
  return name.c_str();
}

namespace {

// A test that needs a profile without the log folder runs again, under Wine, in a process of its own whose
// $USER names a profile of its own: Wine takes the profile folder from $USER, which only a process started
// from the Linux side can change. That process has kOwnProfileVariable set and makes its roaming folder first.
constexpr wchar_t kOwnProfileUser[] = L"pemrick-nologfolder";
constexpr wchar_t kOwnProfileVariable[] = L"PEMRICK_OWN_PROFILE";

bool InOwnProfile() { return GetEnvironmentVariableW(kOwnProfileVariable, nullptr, 0) != 0; }

// The roaming folder of a fresh profile does not exist until asked for with CSIDL_FLAG_CREATE.
const bool ownProfileReady = [] {
  wchar_t path[MAX_PATH];
  return !InOwnProfile() || SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path));
}();

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The log's lines, decoded as UTF-16 little-endian and split at CR LF. Fails the test on a BOM, an odd byte
// count or text after the last CR LF.
std::vector<std::wstring> ReadLines(const std::wstring& path) {
  std::wstring text;
  EXPECT_TRUE(ReadLogText(path, &text)) << "cannot read the log, or an odd byte count";
  EXPECT_TRUE(text.empty() || text[0] != 0xFEFF) << "the log must not start with a byte-order mark";
  bool whole = false;
  std::vector<std::wstring> lines = SplitLogLines(text, &whole);
  EXPECT_TRUE(whole) << "text after the last CR LF";
  return lines;
}

// The last bytes of a (possibly huge) file, decoded as UTF-16.
std::wstring ReadTail(const std::wstring& path, uint32_t bytes) {
  const uint64_t size = FileSizeOf(path);
  std::wstring text;
  ReadLogText(path, &text, size > bytes ? size - bytes : 0);
  return text;
}

std::wstring Tag() { return L"test_hoststate.exe:" + std::to_wstring(GetCurrentProcessId()); }

// A line as the logger writes it: "yyyy-MM-dd HH:mm:ss.mmm (<tag>) <message>".
bool IsLine(const std::wstring& line, const std::wstring& message) {
  LogLine parsed;
  return ParseLogLine(line, &parsed) && parsed.tag == Tag() && parsed.message == message;
}

// Bytes of one line of the given message.
uint64_t LineBytes(const std::wstring& message) { return 2 * (23 + 2 + Tag().size() + 2 + message.size() + 2); }

void CreateLogger() {
  CriticalSectionGuard guard(&LoggerLock);
  if (LoggerInstance == nullptr) LoggerInstance = new Logger();
}

// Logging tests share the roaming "Tollarin Pemrick" folder (made when missing, removed again if this test
// made it), this process's log file there, and the "ShellExtLog" switch under HKEY_CURRENT_USER.
class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder.empty());
    log = folder + L"\\" + GetLogFileName();
    old = log + L".old";
    folderWasThere = Exists(folder);
    logSwitch.Remove();
  }
  void TearDown() override {
    DestroyLogger();
    DeleteFileW(log.c_str());
    DeleteFileW(old.c_str());
    if (!folderWasThere) RemoveDirectoryW(folder.c_str());
  }
  bool MakeFolder() { return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS; }

  const std::wstring folder = LogFolderPath();
  std::wstring log;
  std::wstring old;
  bool folderWasThere = false;
  LogSwitch logSwitch{HKEY_CURRENT_USER, KEY_WOW64_64KEY};
};

TEST_F(LoggerTest, FirstLineIsTheStartLineInUtf16WithoutBom) {
  ASSERT_TRUE(MakeFolder());
  SYSTEMTIME before;
  GetLocalTime(&before);
  CreateLogger();
  ASSERT_NE(nullptr, LoggerInstance);
  EXPECT_EQ(log, LoggerInstance->GetPath());
  EXPECT_EQ(Tag(), LoggerInstance->GetTag());
  EXPECT_TRUE(LoggerInstance->IsEnabled());

  std::string bytes;
  ASSERT_TRUE(ReadWholeFileBytes(log, bytes));
  ASSERT_GE(bytes.size(), 4u);
  // Starts directly with the year's first digit as UTF-16LE.
  EXPECT_EQ(std::string("\x32\x00", 2), bytes.substr(0, 2));
  const std::vector<std::wstring> lines = ReadLines(log);
  ASSERT_EQ(1u, lines.size());
  EXPECT_TRUE(IsLine(lines[0], L"=== start ===")) << lines[0];
  // Local time: the stamp's date is today's local date (or the next, right at midnight).
  wchar_t date[11];
  swprintf(date, 11, L"%04u-%02u-%02u", before.wYear, before.wMonth, before.wDay);
  EXPECT_TRUE(lines[0].compare(0, 10, date) == 0 || before.wHour == 23) << lines[0];
}

// "yyyy-MM-dd HH:mm:ss.mmm" of a local time, as the stamp should read.
std::wstring StampText(const SYSTEMTIME& t) {
  wchar_t text[32];
  swprintf(text, 32, L"%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
           t.wSecond, t.wMilliseconds);
  return text;
}

// The stamp is the local time of the call to the millisecond: it lies between the local times taken just
// before and just after. A stamp in whole seconds (".000") or in UTC falls outside.
TEST_F(LoggerTest, StampIsTheLocalTimeOfTheCallToTheMillisecond) {
  ASSERT_TRUE(MakeFolder());
  CreateLogger();
  std::vector<std::wstring> bounds;
  for (int i = 0; i < 3; ++i) {
    Sleep(7);  // lands each call at another millisecond
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    Log(L"stamped");
    GetLocalTime(&after);
    bounds.push_back(StampText(before));
    bounds.push_back(StampText(after));
  }
  const std::vector<std::wstring> lines = ReadLines(log);
  ASSERT_EQ(4u, lines.size());
  for (int i = 0; i < 3; ++i) {
    const std::wstring stamp = lines[1 + i].substr(0, 23);
    EXPECT_LE(bounds[2 * i], stamp) << lines[1 + i];
    EXPECT_GE(bounds[2 * i + 1], stamp) << lines[1 + i];
  }
}

TEST_F(LoggerTest, MessagesGoThroughTheFormatterAndAppend) {
  ASSERT_TRUE(MakeFolder());
  ASSERT_TRUE(WriteWholeFile(log, std::string("o\0l\0d\0\r\0\n\0", 10)));  // an earlier process's line
  CreateLogger();
  Log(L"Drawing circle with %d status", 35);
  Log(L"%s and %S", L"wide", "narrow");
  Log(L"100%% at %s", L"C:\\A\\J\u00FCrgen.txt");
  const std::vector<std::wstring> lines = ReadLines(log);
  ASSERT_EQ(5u, lines.size());
  EXPECT_EQ(L"old", lines[0]);
  EXPECT_TRUE(IsLine(lines[1], L"=== start ===")) << lines[1];
  EXPECT_TRUE(IsLine(lines[2], L"Drawing circle with 35 status")) << lines[2];
  EXPECT_TRUE(IsLine(lines[3], L"wide and narrow")) << lines[3];
  EXPECT_TRUE(IsLine(lines[4], L"100% at C:\\A\\J\u00FCrgen.txt")) << lines[4];
}

TEST_F(LoggerTest, SwitchValues) {
  const DWORD zero = 0;
  const DWORD one = 1;
  const DWORD seven = 7;
  const uint64_t qzero = 0;
  const struct {
    const char* name;
    bool set;
    DWORD type;
    const void* data;
    DWORD size;
    bool enabled;
  } cases[] = {
      {"absent", false, 0, nullptr, 0, true},
      {"DWORD 0", true, REG_DWORD, &zero, 4, false},
      {"DWORD 1", true, REG_DWORD, &one, 4, true},
      {"DWORD 7", true, REG_DWORD, &seven, 4, true},
      {"text 0", true, REG_SZ, L"0", 4, true},
      {"QWORD 0", true, REG_QWORD, &qzero, 8, true},
      {"binary zeros", true, REG_BINARY, &zero, 4, true},
  };
  ASSERT_TRUE(MakeFolder());
  for (const auto& c : cases) {
    logSwitch.Remove();
    if (c.set) {
      ASSERT_TRUE(logSwitch.Set(c.type, c.data, c.size)) << c.name;
    }
    CreateLogger();
    EXPECT_EQ(c.enabled, LoggerInstance->IsEnabled()) << c.name;
    EXPECT_EQ(c.enabled, Logger::RefreshEnabled()) << c.name;
    // Off from the start: no file at all.
    EXPECT_EQ(c.enabled, Exists(log)) << c.name;
    DestroyLogger();
    DeleteFileW(log.c_str());
  }
}

TEST_F(LoggerTest, SwitchingOffAndOnEndsAndStartsTheLog) {
  ASSERT_TRUE(MakeFolder());
  CreateLogger();
  ASSERT_TRUE(logSwitch.SetDword(0));
  EXPECT_FALSE(Logger::RefreshEnabled());
  EXPECT_FALSE(LoggerInstance->IsFileOpen());
  Log(L"not written");
  EXPECT_FALSE(Logger::RefreshEnabled());  // no change: nothing written
  ASSERT_TRUE(logSwitch.SetDword(1));
  EXPECT_TRUE(Logger::RefreshEnabled());
  Log(L"written");
  const std::vector<std::wstring> lines = ReadLines(log);
  ASSERT_EQ(4u, lines.size());
  EXPECT_TRUE(IsLine(lines[0], L"=== start ==="));
  EXPECT_TRUE(IsLine(lines[1], L"==== end ===="));
  EXPECT_TRUE(IsLine(lines[2], L"=== start ==="));
  EXPECT_TRUE(IsLine(lines[3], L"written"));
}

// The switch lives in the 64-bit registry view, also for the 32-bit build.
TEST_F(LoggerTest, SwitchIsReadInThe64BitView) {
  LogSwitch machine64(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
  LogSwitch machine32(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
  if (!machine64.SetDword(1) || !machine32.SetDword(1)) GTEST_SKIP() << "HKEY_LOCAL_MACHINE is not writable";
  ASSERT_TRUE(MakeFolder());
  const HKEY savedRoot = RegistryRoot;
  RegistryRoot = HKEY_LOCAL_MACHINE;
  CreateLogger();
  EXPECT_TRUE(LoggerInstance->IsEnabled());
  ASSERT_TRUE(machine32.SetDword(0));  // only the 32-bit view says off
  EXPECT_TRUE(Logger::RefreshEnabled());
  ASSERT_TRUE(machine64.SetDword(0));
  EXPECT_FALSE(Logger::RefreshEnabled());
  // The HKEY_CURRENT_USER switch is not consulted while the root is HKEY_LOCAL_MACHINE.
  ASSERT_TRUE(logSwitch.SetDword(1));
  EXPECT_FALSE(Logger::RefreshEnabled());
  RegistryRoot = savedRoot;
  EXPECT_TRUE(Logger::RefreshEnabled());
}

// Runs the named test of this executable in the own profile (above) and waits for its XML report. Expects
// exactly that one test to have run and passed; the profile is removed afterwards.
void RunInOwnProfile(const std::string& test) {
  wchar_t exe[MAX_PATH];
  ASSERT_NE(0u, GetModuleFileNameW(nullptr, exe, MAX_PATH));
  wchar_t temp[MAX_PATH];
  ASSERT_NE(0u, GetTempPathW(MAX_PATH, temp));
  const std::wstring report = std::wstring(temp) + L"pemrick-own-profile-" + std::to_wstring(GetCurrentProcessId()) + L".xml";
  DeleteFileW(report.c_str());
  wchar_t profile[MAX_PATH];
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, 0, profile)));
  const std::wstring user = kOwnProfileUser + std::wstring(L"-") + std::to_wstring(GetCurrentProcessId());
  const std::wstring own = std::wstring(profile).substr(0, std::wstring(profile).find_last_of(L'\\') + 1) + user;
  RemoveTree(own);  // left over from an earlier process with the same id

  const std::wstring command = L"env USER=" + user + L" " + kOwnProfileVariable +
                               L"=1 wine " + QuotedUnixPath(UnixPathOf(exe)) + L" --gtest_filter=" +
                               std::wstring(test.begin(), test.end()) + L" --gtest_output=xml:" + report;
  ASSERT_TRUE(StartUnixProgram(L"Z:\\usr\\bin\\env", command));
  std::string xml;
  for (int i = 0; i < 600 && xml.find("</testsuites>") == std::string::npos; ++i) {
    Sleep(100);
    ReadWholeFileBytes(report, xml);
  }
  DeleteFileW(report.c_str());
  RemoveTree(own);
  ASSERT_NE(std::string::npos, xml.find("</testsuites>")) << "no report from the own profile";
  EXPECT_NE(std::string::npos, xml.find("<testsuites tests=\"1\" failures=\"0\"")) << xml;
  EXPECT_EQ(std::string::npos, xml.find("result=\"skipped\"")) << xml;
}

TEST_F(LoggerTest, WithoutTheFolderNothingIsCreatedUntilItAppears) {
  if (folderWasThere) {
    ASSERT_FALSE(InOwnProfile()) << "the own profile already holds a log folder";
    if (!RunningUnderWine()) GTEST_SKIP() << "the log folder exists already (another process's logs)";
    RunInOwnProfile("LoggerTest.WithoutTheFolderNothingIsCreatedUntilItAppears");
    return;
  }
  ASSERT_TRUE(ownProfileReady);
  CreateLogger();
  EXPECT_FALSE(LoggerInstance->IsEnabled());
  Log(L"nowhere");
  EXPECT_FALSE(Logger::RefreshEnabled());
  EXPECT_FALSE(Exists(folder));
  // Every refresh tries again.
  ASSERT_TRUE(MakeFolder());
  EXPECT_TRUE(Logger::RefreshEnabled());
  const std::vector<std::wstring> lines = ReadLines(log);
  ASSERT_EQ(1u, lines.size());
  EXPECT_TRUE(IsLine(lines[0], L"=== start ==="));
}

TEST_F(LoggerTest, DestroyWritesTheEndLineLast) {
  ASSERT_TRUE(MakeFolder());
  CreateLogger();
  Log(L"work");
  DestroyLogger();
  EXPECT_EQ(nullptr, LoggerInstance);
  Log(L"after the end");
  EXPECT_FALSE(Logger::RefreshEnabled());
  DestroyLogger();  // nothing left to destroy
  const std::vector<std::wstring> lines = ReadLines(log);
  ASSERT_EQ(3u, lines.size());
  EXPECT_TRUE(IsLine(lines[1], L"work"));
  EXPECT_TRUE(IsLine(lines[2], L"==== end ===="));
}

// A file grown to exactly the limit stays; one more line moves it to ".old" with the end line as its last.
TEST_F(LoggerTest, RotatesAboveTheLimitToOld) {
  ASSERT_TRUE(MakeFolder());
  const uint64_t startBytes = LineBytes(L"=== start ===");
  ASSERT_TRUE(WriteWholeFile(log, std::string()));
  ASSERT_TRUE(SetFileSizeTo(log, kLogRotateSize - startBytes));
  CreateLogger();
  EXPECT_EQ(kLogRotateSize, FileSizeOf(log));
  EXPECT_FALSE(Exists(old));

  Log(L"over the limit");
  ASSERT_TRUE(Exists(old));
  EXPECT_EQ(kLogRotateSize + LineBytes(L"over the limit") + LineBytes(L"==== end ===="), FileSizeOf(old));
  const std::wstring tail = ReadTail(old, static_cast<uint32_t>(LineBytes(L"over the limit") +
                                                                LineBytes(L"==== end ====")));
  const size_t firstEnd = tail.find(L"\r\n");
  ASSERT_NE(std::wstring::npos, firstEnd);
  EXPECT_TRUE(IsLine(tail.substr(0, firstEnd), L"over the limit")) << tail;
  EXPECT_TRUE(IsLine(tail.substr(firstEnd + 2, tail.size() - firstEnd - 4), L"==== end ====")) << tail;

  const std::vector<std::wstring> lines = ReadLines(log);
  ASSERT_EQ(1u, lines.size());
  EXPECT_TRUE(IsLine(lines[0], L"=== start ==="));
  EXPECT_TRUE(LoggerInstance->IsFileOpen());
}

// An existing ".old" is never replaced: the big log is dropped and a new one begins.
TEST_F(LoggerTest, ExistingOldIsKeptAndTheBigLogDeleted) {
  ASSERT_TRUE(MakeFolder());
  ASSERT_TRUE(WriteWholeFile(old, "keep"));
  ASSERT_TRUE(WriteWholeFile(log, std::string()));
  ASSERT_TRUE(SetFileSizeTo(log, kLogRotateSize));
  CreateLogger();  // the start line takes it over the limit
  std::string kept;
  ASSERT_TRUE(ReadWholeFileBytes(old, kept));
  EXPECT_EQ("keep", kept);
  const std::vector<std::wstring> lines = ReadLines(log);
  ASSERT_EQ(1u, lines.size());
  EXPECT_TRUE(IsLine(lines[0], L"=== start ==="));
  Log(L"goes on");
  EXPECT_EQ(2u, ReadLines(log).size());
}

// Out of memory at any allocation of a line that rotates the log (formatting, the end line, the reopen and its
// start line): the call fails, but once memory is back the logger works as before. The next object that
// comes or goes finds it on with an open file, the next line is written whole, and the file is rotated:
// nothing is left stuck half-way (a stuck rotation would let the file grow without bound).
TEST_F(LoggerTest, OutOfMemoryDuringARotatingLineLeavesTheLoggerWorking) {
  ASSERT_TRUE(MakeFolder());
  const uint64_t startBytes = LineBytes(L"=== start ===");
  bool completed = false;
  for (int n = 1; !completed; ++n) {
    ASSERT_LT(n, 1000) << "the line never completed";
    SCOPED_TRACE("allocation " + std::to_string(n));
    DestroyLogger();
    DeleteFileW(log.c_str());
    DeleteFileW(old.c_str());
    ASSERT_TRUE(WriteWholeFile(log, std::string()));
    ASSERT_TRUE(SetFileSizeTo(log, kLogRotateSize - startBytes));
    CreateLogger();
    ASSERT_TRUE(LoggerInstance->IsFileOpen());

    bool threw = false;
    FailAllocationAt = n;
    try {
      Log(L"over the limit");
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    completed = FailAllocationAt != 0;  // the line ran out of allocations before the n-th
    FailAllocationAt = 0;
    EXPECT_NE(threw, completed);

    EXPECT_TRUE(Logger::RefreshEnabled());
    EXPECT_TRUE(LoggerInstance->IsFileOpen());
    Log(L"after");
    EXPECT_LE(FileSizeOf(log), kLogRotateSize) << "the log was not rotated";
    const std::wstring afterLine = L") after\r\n";
    const std::wstring logTail = ReadTail(log, 256);
    const std::wstring oldTail = ReadTail(old, 256);
    EXPECT_TRUE(logTail.find(afterLine) != std::wstring::npos || oldTail.find(afterLine) != std::wstring::npos)
        << "the next line is missing";
  }
}

TEST_F(LoggerTest, DeletedLogSilencesTheLoggerUntilTheSwitchIsCycled) {
  SKIP_UNDER_WINE("a deleted file is never reported as pending deletion");
  ASSERT_TRUE(MakeFolder());
  CreateLogger();
  ASSERT_TRUE(DeleteFileW(log.c_str()));
  Log(L"finds the file deleted");
  EXPECT_FALSE(LoggerInstance->IsFileOpen());
  EXPECT_TRUE(LoggerInstance->IsEnabled());
  EXPECT_FALSE(Exists(log));  // the deletion completed once our handle closed
  Log(L"silent");
  EXPECT_TRUE(Logger::RefreshEnabled());
  EXPECT_FALSE(Exists(log));
  ASSERT_TRUE(logSwitch.SetDword(0));
  EXPECT_FALSE(Logger::RefreshEnabled());
  ASSERT_TRUE(logSwitch.SetDword(1));
  EXPECT_TRUE(Logger::RefreshEnabled());
  const std::vector<std::wstring> lines = ReadLines(log);
  ASSERT_EQ(1u, lines.size());
  EXPECT_TRUE(IsLine(lines[0], L"=== start ==="));
}

// Lines of many threads never interleave inside the file and none is lost.
TEST_F(LoggerTest, ConcurrentLinesStayWhole) {
  ASSERT_TRUE(MakeFolder());
  CreateLogger();
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) Log(L"thread %d line %d", t, i);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::vector<std::wstring> lines = ReadLines(log);
  ASSERT_EQ(1u + kThreads * kLines, lines.size());
  std::set<std::wstring> seen;
  for (size_t i = 1; i < lines.size(); ++i) {
    ASSERT_GT(lines[i].size(), 23u + 4 + Tag().size());
    const std::wstring message = lines[i].substr(23 + 4 + Tag().size());
    EXPECT_TRUE(IsLine(lines[i], message)) << lines[i];
    seen.insert(message);
  }
  EXPECT_EQ(static_cast<size_t>(kThreads * kLines), seen.size());
}

// Switching logging off and on while other threads log: every line stays whole, and message lines appear only
// between a start line and the next end line.
TEST_F(LoggerTest, SwitchingWhileOthersLogKeepsTheFileConsistent) {
  ASSERT_TRUE(MakeFolder());
  CreateLogger();
  constexpr int kThreads = 4;
  constexpr int kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) Log(L"thread %d line %d", t, i);
    });
  }
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(logSwitch.SetDword(i % 2 == 0 ? 0 : 1));
    Logger::RefreshEnabled();
  }
  for (std::thread& thread : threads) thread.join();

  const std::vector<std::wstring> lines = ReadLines(log);
  ASSERT_FALSE(lines.empty());
  bool open = false;
  for (const std::wstring& line : lines) {
    ASSERT_GT(line.size(), 23u + 4 + Tag().size()) << line;
    const std::wstring message = line.substr(23 + 4 + Tag().size());
    ASSERT_TRUE(IsLine(line, message)) << line;
    if (message == L"=== start ===") {
      EXPECT_FALSE(open) << "start inside a started log";
      open = true;
    } else if (message == L"==== end ====") {
      EXPECT_TRUE(open) << "end without a start";
      open = false;
    } else {
      EXPECT_TRUE(open) << "line written while logging was off: " << message.size();
    }
  }
}

}  // namespace
