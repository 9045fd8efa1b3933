#include "core/stdafx.h"

#include "tests/hostframe/testhooks.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <new>
#include <stdexcept>
#include <string>

#include "shellext/host/logger.h"
#include "shellext/host/moduleglobals.h"

namespace {

const RegistryEntry kEmptyTable[] = {{nullptr, L"", L"", REG_SZ, L"", L""}};

// One log per build, so that the x64 and x86 runs never write the same file.
constexpr const wchar_t* kTestLogName =
    sizeof(void*) == 8 ? L"ShellExtHostframeTest-x64.log" : L"ShellExtHostframeTest-x86.log";

// The first class object of the run creates this executable's logger, which writes into the shared log
// folder when it exists; the log goes when the run ends.
class RemoveTestLog : public ::testing::Environment {
 public:
  void TearDown() override {
    DestroyLogger();
    wchar_t appData[MAX_PATH];
    if (SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE)) {
      DeleteFileW((std::wstring(appData) + L"\\Tollarin Pemrick\\" + kTestLogName).c_str());
    }
  }
};

::testing::Environment* const kRemoveTestLog = ::testing::AddGlobalTestEnvironment(new RemoveTestLog);

}  // namespace

const RegistryEntry* TestRegistryTable = kEmptyTable;
HookFault RegistryEntriesFault = HookFault::None;
int UninstallCalls = 0;
HKEY UninstallRootSeen = nullptr;
bool LogFileNameThrowsOnce = false;

void ResetTestHooks() {
  TestRegistryTable = kEmptyTable;
  RegistryEntriesFault = HookFault::None;
  UninstallCalls = 0;
  UninstallRootSeen = nullptr;
  RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
  RegDeleteKeyW(HKEY_CURRENT_USER, kTestKey);
}

const RegistryEntry* GetRegistryEntries() {
  if (RegistryEntriesFault == HookFault::BadAlloc) throw std::bad_alloc();
  if (RegistryEntriesFault == HookFault::Other) throw std::length_error("test table");
  return TestRegistryTable;
}

bool UninstallServer() {
  ++UninstallCalls;
  UninstallRootSeen = RegistryRoot;
  RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
  RegDeleteKeyW(HKEY_CURRENT_USER, kTestKey);
  return true;
}

const wchar_t* GetLogFileName() {
  if (LogFileNameThrowsOnce) {
    LogFileNameThrowsOnce = false;
    throw std::bad_alloc();
  }
  return kTestLogName;
}
