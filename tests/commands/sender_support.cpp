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

namespace {

// The system's handle table as ntdll hands it out: a count, then one entry per handle of every process.
struct HandleEntry {
  ULONG ownerProcessId;
  UCHAR objectType;
  UCHAR flags;
  USHORT value;
  PVOID object;
  ULONG access;
};
struct HandleTable {
  ULONG count;
  HandleEntry entries[1];
};
constexpr ULONG kSystemHandleInformation = 16;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

}  // namespace

size_t OwnHandleCount() {
  using Query = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return SIZE_MAX;
  std::vector<uint64_t> buffer(64 * 1024);  // 8-byte units keep the entries aligned
  for (;;) {
    const ULONG bytes = static_cast<ULONG>(buffer.size() * sizeof(uint64_t));
    ULONG needed = 0;
    const LONG status = query(kSystemHandleInformation, buffer.data(), bytes, &needed);
    if (status == kInfoLengthMismatch) {
      buffer.resize(std::max<size_t>(buffer.size() * 2, needed / sizeof(uint64_t) + 1024));
      continue;
    }
    if (status != 0) return SIZE_MAX;
    const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
    const DWORD self = GetCurrentProcessId();
    size_t own = 0;
    for (ULONG i = 0; i < table->count; ++i) {
      if (table->entries[i].ownerProcessId == self) ++own;
    }
    return own;
  }
}
