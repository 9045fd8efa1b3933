// Several processes append to one log at once, and rotate it while they do: every line lands whole, exactly
// once, in the log or its ".old"; no generation grows past the limit by more than the lines in flight.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shellext/host/logger.h"
#include "tests/common/childprocess.h"
#include "tests/common/logfiles.h"
#include "tests/common/tempfiles.h"
#include "tools/testhost/hostprocess.h"
#include "util/handleguard.h"

namespace {

constexpr int kWriters = 4;
constexpr int kLines = 2000;

// The log of one test: a name of this process's own in the roaming "Tollarin Pemrick" folder, which is made
// when missing and removed again if this test made it.
class SharedLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(logFolder.Ok());
    name = L"ShellExtShared-" + std::to_wstring(GetCurrentProcessId()) + L".log";
    log = folder + L"\\" + name;
    old = log + L".old";
    DeleteFileW(log.c_str());
    DeleteFileW(old.c_str());
  }
  void TearDown() override {
    DeleteFileW(log.c_str());
    DeleteFileW(old.c_str());
    for (const std::wstring& name : DropFiles()) DeleteFileW((folder + L"\\" + name).c_str());
  }

  std::vector<std::wstring> DropFiles() const { return LogDropFiles(log); }

  // Starts the writers, lets them go at once, and waits for all of them; their tags by position.
  void RunWriters() {
    const std::wstring eventName = L"PemrickLogTest-" + std::to_wstring(GetCurrentProcessId());
    const ScopedHandle go(CreateEventW(nullptr, TRUE, FALSE, (L"Local\\" + eventName).c_str()));
    ASSERT_TRUE(go);
    const std::wstring program = ExecutableDirectory() + L"\\logwriter.exe";
    std::vector<ScopedHandle> processes;
    for (int w = 0; w < kWriters; ++w) {
      std::wstring line = L"\"" + program + L"\" " + name + L" " + std::to_wstring(kLines) + L" " + eventName;
      ChildProcess child;
      DWORD error = 0;
      ASSERT_TRUE(StartChildProcess(program, line, &child, &error)) << error;
      processes.push_back(std::move(child.process));
      tags.push_back(L"logwriter.exe:" + std::to_wstring(child.id));
    }
    SetEvent(go.get());
    for (ScopedHandle& process : processes) {
      ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.get(), 180000));
      DWORD code = 1;
      GetExitCodeProcess(process.get(), &code);
      EXPECT_EQ(0u, code);
    }
  }

  // The lines of a file from offset on; every one must be whole and of a writer.
  std::vector<LogLine> Lines(const std::wstring& path, uint64_t offset = 0) {
    std::wstring text;
    EXPECT_TRUE(ReadLogText(path, &text, offset)) << "cannot read the log";
    bool whole = false;
    std::vector<LogLine> parsed;
    for (const std::wstring& line : SplitLogLines(text, &whole)) {
      LogLine entry;
      EXPECT_TRUE(ParseLogLine(line, &entry)) << "not a log line: " << line.size() << " characters";
      parsed.push_back(entry);
    }
    EXPECT_TRUE(whole) << "text after the last line end";
    return parsed;
  }

  // Per writer tag: how often each message appeared.
  using Counts = std::map<std::wstring, std::map<std::wstring, int>>;
  static void Count(const std::vector<LogLine>& lines, Counts* counts) {
    for (const LogLine& line : lines) ++(*counts)[line.tag][line.message];
  }

  static uint64_t LineBytes(const std::wstring& tag, const std::wstring& message) {
    return 2 * (23 + 2 + tag.size() + 2 + message.size() + 2);
  }
  uint64_t LongestLineBytes() const {
    uint64_t longest = 0;
    for (const std::wstring& tag : tags) {
      longest = std::max(longest, LineBytes(tag, L"line " + std::to_wstring(kLines - 1)));
      longest = std::max(longest, LineBytes(tag, L"=== start ==="));
    }
    return longest;
  }

  const ScopedLogFolder logFolder;
  const std::wstring folder = logFolder.Path();
  std::wstring name, log, old;
  std::vector<std::wstring> tags;
};

TEST_F(SharedLogTest, EveryLineOfEveryProcessLandsOnceAndWhole) {
  RunWriters();
  Counts counts;
  Count(Lines(log), &counts);
  ASSERT_EQ(static_cast<size_t>(kWriters), counts.size());
  for (const std::wstring& tag : tags) {
    const auto& messages = counts[tag];
    EXPECT_EQ(static_cast<size_t>(kLines + 2), messages.size()) << "lines lost of " << tag.size();
    for (const auto& m : messages) EXPECT_EQ(1, m.second) << "a line written more than once";
    EXPECT_EQ(1u, messages.count(L"=== start ==="));
    EXPECT_EQ(1u, messages.count(L"==== end ===="));
  }
}

// The log starts just below the limit, so that it is rotated while the four write. Afterwards the ".old" holds
// the big generation, the log the rest, and between them every line of every writer exactly once.
TEST_F(SharedLogTest, RotationWhileTheyWriteKeepsEveryLine) {
  constexpr uint64_t kBelow = 256 * 1024;
  const uint64_t start = kLogRotateSize - kBelow;
  ASSERT_TRUE(SetFileSizeTo(log, start));
  RunWriters();
  ASSERT_TRUE(PathIsFile(old)) << "the log was not rotated";

  uint64_t oldSize = 0, logSize = 0;
  {
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(old.c_str(), GetFileExInfoStandard, &data));
    oldSize = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    ASSERT_TRUE(GetFileAttributesExW(log.c_str(), GetFileExInfoStandard, &data));
    logSize = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  }
  // Past the limit: only the line that crossed it and the end line of the writer that rotated. No other
  // writer's line reaches the old generation after the rotation began.
  EXPECT_LE(oldSize, kLogRotateSize + 2 * LongestLineBytes());
  EXPECT_LE(logSize, kLogRotateSize);

  Counts counts;
  Count(Lines(old, start), &counts);
  Count(Lines(log), &counts);
  int starts = 0, ends = 0;
  for (const std::wstring& tag : tags) {
    auto& messages = counts[tag];
    for (int i = 0; i < kLines; ++i) {
      EXPECT_EQ(1, messages[L"line " + std::to_wstring(i)]) << "line " << i;
    }
    starts += messages[L"=== start ==="];
    ends += messages[L"==== end ===="];
  }
  // Each writer begins the new log once more; one of them rotated, ending the old one.
  EXPECT_EQ(2 * kWriters, starts);
  EXPECT_EQ(kWriters + 1, ends);
}

// With an ".old" already there, the rotation drops the big log by design and keeps the ".old". Each writer's
// lines in the new log are then a gapless run that ends with its last line: nothing written after the
// rotation is lost, and nothing twice.
TEST_F(SharedLogTest, RotationWithAnOldFileKeepsItAndLosesNothingAfterward) {
  ASSERT_TRUE(WriteWholeFile(old, "keep"));
  ASSERT_TRUE(SetFileSizeTo(log, kLogRotateSize - 256 * 1024));
  RunWriters();
  EXPECT_EQ("keep", FileBytes(old));
  EXPECT_TRUE(DropFiles().empty()) << "a dropped log stays after its writers let go of it";
  std::wstring text;
  ASSERT_TRUE(ReadLogText(log, &text));
  ASSERT_LT(text.size() * 2, static_cast<size_t>(kLogRotateSize)) << "the log was not rotated";

  std::map<std::wstring, std::vector<int>> numbers;
  for (const LogLine& line : Lines(log)) {
    if (line.message.compare(0, 5, L"line ") == 0) numbers[line.tag].push_back(std::stoi(line.message.substr(5)));
  }
  for (const std::wstring& tag : tags) {
    const std::vector<int>& seen = numbers[tag];
    ASSERT_FALSE(seen.empty()) << "no line of a writer after the rotation";
    for (size_t i = 1; i < seen.size(); ++i) ASSERT_EQ(seen[i - 1] + 1, seen[i]) << "a gap or a repeat";
    EXPECT_EQ(kLines - 1, seen.back());
  }
}

}  // namespace
