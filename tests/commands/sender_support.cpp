#include "tests/commands/sender_support.h"

#include "shellext/contextmenu/commands/senderthread.h"
#include "tools/testhost/hostprocess.h"

#include <algorithm>
#include <mutex>

// --- Queues ---------------------------------------------------------------------------------------

std::unique_ptr<CommandQueue> PathQueue(uint32_t action, const std::vector<std::wstring>& paths) {
  auto queue = std::make_unique<CommandQueue>();
  for (size_t i = 0; i < paths.size(); ++i) {
    auto message = std::make_unique<BencodedDict>();
    message->SetInt("action", static_cast<int32_t>(action));
    message->SetPath(paths[i].c_str());
    if (i + 1 == paths.size()) message->SetInt("last", 1);
    queue->push_back(std::move(message));
  }
  return queue;
}

std::unique_ptr<CommandQueue> ShareQueue(const std::vector<std::wstring>& paths) {
  auto message = std::make_unique<BencodedDict>();
  message->SetInt("action", 7);
  message->SetInt("last", 1);
  BencEntity files;
  files.MakeList();
  for (const auto& path : paths) {
    BencEntity item;
    item.MakeString();
    item.SetStringW(path.c_str());
    files.Append(std::move(item));
  }
  message->Insert("files", std::move(files));
  auto queue = std::make_unique<CommandQueue>();
  queue->push_back(std::move(message));
  return queue;
}

// --- RecordingClock ---------------------------------------------------------------------------------

namespace {

std::mutex clockLock;
uint64_t clockStep = 0;
uint64_t clockNow = 0;
std::vector<uint64_t> clockReads;

uint64_t ReadRecordingClock() {
  std::lock_guard<std::mutex> hold(clockLock);
  clockReads.push_back(GetTickCount64());
  return clockNow += clockStep;
}

}  // namespace

RecordingClock::RecordingClock(uint64_t step) {
  {
    std::lock_guard<std::mutex> hold(clockLock);
    clockStep = step;
    clockNow = 1000000;
    clockReads.clear();
  }
  SetSenderClock(&ReadRecordingClock);
}

RecordingClock::~RecordingClock() { SetSenderClock(nullptr); }

std::vector<uint64_t> RecordingClock::Reads() const {
  std::lock_guard<std::mutex> hold(clockLock);
  return clockReads;
}

std::vector<uint64_t> Gaps(const std::vector<uint64_t>& times) {
  std::vector<uint64_t> gaps;
  for (size_t i = 1; i < times.size(); ++i) gaps.push_back(times[i] - times[i - 1]);
  return gaps;
}

uint64_t Median(std::vector<uint64_t> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// --- InstalledApplication ---------------------------------------------------------------------------

InstalledApplication::InstalledApplication() : record_(tree_.Path(L"seen.rec")) {}

InstalledApplication::~InstalledApplication() { EndStarted(0); }

std::wstring InstalledApplication::Program() const { return tree_.Path(L"Tollarin Pemrick.exe"); }

bool InstalledApplication::Install(const std::vector<std::wstring>& args) {
  if (!tree_.Ok() || !CopyFileW(StandInProgram().c_str(), Program().c_str(), FALSE)) return false;
  std::string lines = ToUtf8(L"--record=" + record_) + "\n";
  for (const auto& arg : args) lines += ToUtf8(arg) + "\n";
  return WriteWholeFile(tree_.Path(L"standin.args"), lines) && entry_.SetText(tree_.Root());
}

StandInRecord InstalledApplication::WaitForRecord(size_t messages, DWORD timeoutMs) const {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  StandInRecord record;
  for (;;) {
    record = Record();
    if ((record.processId != 0 && record.MessageCount() >= messages) || GetTickCount64() >= end) return record;
    Sleep(20);
  }
}

void InstalledApplication::EndStarted(DWORD waitMs) {
  EndProcessById(Record().processId, waitMs);
  DeleteFileW(record_.c_str());
}

// --- Handle count ------------------------------------------------------------------------------------

size_t OwnHandleCount() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return count;
  // Wine answers 0 above. The system's handle table (NtQuerySystemInformation) is no way round: under Wine 8
  // reading it while another process's table shrinks kills the Wine server, and every program on it hangs.
  // Wine gives a process's handles the lowest free slots, so the live ones are found by asking each value in
  // turn, up to a long run of free slots past the last live one.
  constexpr int kFreeRunEnd = 4096;
  size_t own = 0;
  int freeRun = 0;
  for (uintptr_t value = 4; freeRun < kFreeRunEnd; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
      ++own;
      freeRun = 0;
    } else {
      ++freeRun;
    }
  }
  return own;
}
