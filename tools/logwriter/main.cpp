// Writes numbered lines to a diagnostic log through the logger the libraries link, as a library in another
// process would.
//
//   logwriter FILE LINES [EVENT]
// FILE is the log's file name in the "Tollarin Pemrick" folder of the roaming application data; the lines are
// "line N" for N = 0 .. LINES-1, between the logger's start and end lines. With EVENT, it first waits (at most
// 60 s) for the named event Local\EVENT to be set, so that several writers start at once. Exit status 0, 2 for
// a usage error, 3 when the event does not come.
//
//   logwriter hold PATH EVENT
// Takes the mutex that orders the writers of the log at the full path PATH, sets the named event Local\EVENT
// and keeps the mutex (at most 120 s) without writing: a writer that hangs, or that is killed while it holds
// the mutex. Exit status 4 when the mutex cannot be had within 30 s, 3 when the event cannot be opened.
#include "core/stdafx.h"

#include <cstdio>
#include <cwchar>
#include <string>

#include "shellext/host/logger.h"
#include "util/critsec.h"
#include "util/handleguard.h"

namespace {
std::wstring logFileName;
}  // namespace

const wchar_t* GetLogFileName() { return logFileName.c_str(); }

namespace {

int HoldLogMutex(const std::wstring& path, const std::wstring& eventName) {
  const ScopedHandle mutex(CreateMutexW(nullptr, FALSE, SharedLogMutexName(path).c_str()));
  if (!mutex) return 4;
  const DWORD wait = WaitForSingleObject(mutex.get(), 30000);
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return 4;
  const ScopedHandle held(OpenEventW(EVENT_MODIFY_STATE, FALSE, (L"Local\\" + eventName).c_str()));
  if (!held) return 3;
  SetEvent(held.get());
  Sleep(120000);
  ReleaseMutex(mutex.get());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wcscmp(argv[1], L"hold") == 0) return HoldLogMutex(argv[2], argv[3]);
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: logwriter FILE LINES [EVENT] | logwriter hold PATH EVENT\n");
    return 2;
  }
  logFileName = argv[1];
  const long lines = std::wcstol(argv[2], nullptr, 10);
  if (argc == 4) {
    const ScopedHandle go(OpenEventW(SYNCHRONIZE, FALSE, (std::wstring(L"Local\\") + argv[3]).c_str()));
    if (!go || WaitForSingleObject(go.get(), 60000) != WAIT_OBJECT_0) return 3;
  }
  {
    // As the first DllGetClassObject of a process does.
    CriticalSectionGuard guard(&LoggerLock);
    if (LoggerInstance == nullptr) LoggerInstance = new Logger();
  }
  for (long i = 0; i < lines; ++i) Log(L"line %d", static_cast<int>(i));
  DestroyLogger();
  return 0;
}
