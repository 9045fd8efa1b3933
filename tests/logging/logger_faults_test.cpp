#include "core/stdafx.h"

#include "shellext/host/logger.h"

// This executable's log: a name of its own, so that it never meets the libraries' logs in the shared folder.
const wchar_t* GetLogFileName() {
  static const std::wstring name = L"ShellExtFaults-" + std::to_wstring(GetCurrentProcessId()) + L".log";
  return name.c_str();
}
