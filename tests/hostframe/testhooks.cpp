#include "core/stdafx.h"

#include "tests/hostframe/testhooks.h"

#include <new>
#include <stdexcept>

#include "shellext/host/moduleglobals.h"

namespace {

const RegistryEntry kEmptyTable[] = {{nullptr, L"", L"", REG_SZ, L"", L""}};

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
  return L"ShellExtHostframeTest.log";
}
