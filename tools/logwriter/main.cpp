// Writes numbered lines to a diagnostic log through the logger the libraries link, as a library in another
// process would.
//
//   logwriter FILE LINES [EVENT]
// FILE is the log's file name in the "Tollarin Pemrick" folder of the roaming application data; the lines are
// "line N" for N = 0 .. LINES-1, between the logger's start and end lines. With EVENT, it first waits (at most
// 60 s) for the named event Local\EVENT to be set, so that several writers start at once. Exit status 0, 2 for
// a usage error, 3 when the event does not come.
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

int wmain(int argc, wchar_t** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: logwriter FILE LINES [EVENT]\n");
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
