/*
 * Starts a program with CreateProcessW, repeating the start only after ERROR_INTERNAL_ERROR, and
 * hands its handles to the caller's ChildProcess.
 */
#include "core/stdafx.h"

#include "tests/common/childprocess.h"

bool StartChildProcess(const std::wstring& program, std::wstring commandLine, ChildProcess* child, DWORD* error,
                       DWORD flags) {
  constexpr int kAttempts = 3;
  DWORD last = 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Waits only between attempts, so three failed starts add 400 ms in all.
    if (attempt > 0) Sleep(200);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // CreateProcessW may write into the command line, hence the function's own copy.
    if (CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup,
                       &info)) {
      child->process.reset(info.hProcess);
      child->thread.reset(info.hThread);
      child->id = info.dwProcessId;
      return true;
    }
    last = GetLastError();
    // Only the loader's failure is passing; anything else (a missing program, say) fails the same again.
    if (last != ERROR_INTERNAL_ERROR) break;
  }
  if (error != nullptr) *error = last;
  return false;
}
