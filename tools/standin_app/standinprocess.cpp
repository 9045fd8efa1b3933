#include "tools/standin_app/standinprocess.h"

#include "shellext/contextmenu/commands/pipename.h"
#include "tests/common/tempfiles.h"
#include "tools/testhost/hostprocess.h"

#include <atomic>

std::wstring StandInProgram() { return ExecutableDirectory() + L"\\standin_app.exe"; }

StandInRecord ReadStandInRecord(const std::wstring& path) {
  std::string bytes;
  if (!ReadWholeFileBytes(path, bytes)) return StandInRecord();
  return ParseStandInRecord(bytes);
}

void EndProcessById(DWORD processId, DWORD waitMs) {
  if (processId == 0) return;
  ScopedHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, processId));
  if (!process) return;
  if (WaitForSingleObject(process.get(), waitMs) != WAIT_OBJECT_0) {
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), 5000);
  }
}

bool WaitForMutex(const wchar_t* name, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    ScopedHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, name));
    if (mutex) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(10);
  }
}

StandIn::StandIn(const std::vector<std::wstring>& args) {
  static std::atomic<unsigned> serial{0};
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  recordPath_ = std::wstring(temp) + L"standin_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                std::to_wstring(++serial) + L".rec";
  DeleteFileW(recordPath_.c_str());
  std::wstring commandLine = QuoteArgument(StandInProgram());
  for (const auto& arg : args) commandLine += L" " + QuoteArgument(arg);
  commandLine += L" " + QuoteArgument(L"--record=" + recordPath_);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    CloseHandle(info.hThread);
    process_.reset(info.hProcess);
  }
}

StandIn::~StandIn() {
  if (process_ && WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0) {
    TerminateProcess(process_.get(), 1);
    WaitForSingleObject(process_.get(), 5000);
  }
  DeleteFileW(recordPath_.c_str());
}

bool StandIn::WaitAnnounced(bool service, DWORD timeoutMs) const {
  return WaitForMutex(service ? kServicePipeMutex : kUserPipeMutex, timeoutMs);
}

bool StandIn::WaitExit(DWORD timeoutMs) const {
  return process_ && WaitForSingleObject(process_.get(), timeoutMs) == WAIT_OBJECT_0;
}

StandInRecord StandIn::Record() const { return ReadStandInRecord(recordPath_); }
