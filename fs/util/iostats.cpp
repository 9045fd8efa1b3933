// Per-thread I/O accounting. The map lock is held only to find or insert a record; the counters change by
// atomic operations outside it, so threads never serialise on each other's counters.
#include "core/stdafx.h"

#include "fs/util/handle.h"
#include "util/critsec.h"

namespace {

// Built by static initialisation when the library loads, destroyed when it unloads.
IoStatsMap processIoStats;

}  // namespace

IoStats::IoStats() : bytesWritten(0), bytesRead(0), firstActivityTick(0), gateClosed(false) {
  InitializeCriticalSection(&gate);
}

IoStats::~IoStats() { DeleteCriticalSection(&gate); }

IoStatsMap::IoStatsMap() { InitializeCriticalSection(&mapLock); }

IoStatsMap::~IoStatsMap() {
  records.clear();
  DeleteCriticalSection(&mapLock);
}

IoStats& IoStatsMap::Get(uint32_t threadId) {
  CriticalSectionGuard guard(&mapLock);
  std::unique_ptr<IoStats>& record = records[threadId];
  if (!record) record.reset(new IoStats());
  return *record;
}

IoStats* IoStatsMap::Find(uint32_t threadId) {
  CriticalSectionGuard guard(&mapLock);
  auto it = records.find(threadId);
  return it == records.end() ? nullptr : it->second.get();
}

void IoStatsMap::Account(uint32_t n, bool isRead) {
  IoStats& stats = Get(GetCurrentThreadId());
  if (n == 0) return;
  if (stats.gateClosed.load()) {
    // Waits while whoever closed the gate holds it.
    EnterCriticalSection(&stats.gate);
    LeaveCriticalSection(&stats.gate);
  }
  if (isRead) {
    stats.bytesRead.fetch_add(n);
  } else {
    stats.bytesWritten.fetch_add(n);
  }
  if (stats.firstActivityTick.load() == 0) stats.firstActivityTick.store(GetTickCount());
}

IoStatsMap& GetIoStatsMap() { return processIoStats; }
