// NtQueryInformationFile of ntdll, which the delete-pending test and the stream listing ask directly.
#pragma once

#include "core/stdafx.h"

// IO_STATUS_BLOCK, which the MinGW user-mode headers do not declare.
struct IoStatusBlock {
  union {
    LONG status;
    void* pointer;
  };
  ULONG_PTR information;
};

using NtQueryInformationFileFn = LONG(NTAPI*)(HANDLE file, IoStatusBlock* ioStatus, void* buffer, ULONG length,
                                              ULONG informationClass);

// The entry point from the module "ntdll" (loaded when it is not yet), or null. Each caller keeps the
// answer in its own once-initialised static.
inline NtQueryInformationFileFn ResolveNtQueryInformationFile() {
  HMODULE ntdll = GetModuleHandleA("ntdll");
  if (ntdll == nullptr) ntdll = LoadLibraryA("ntdll");
  if (ntdll == nullptr) return nullptr;
  return reinterpret_cast<NtQueryInformationFileFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtQueryInformationFile")));
}
