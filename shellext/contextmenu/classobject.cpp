// Temporary stand-ins until the library's COM classes and registration content exist: no class rows, an
// empty registration table, and the hooks the shared host needs to link.
#include "core/stdafx.h"

#include <objbase.h>
#include <shlobj.h>

#include "shellext/host/classfactory.h"
#include "shellext/host/logger.h"
#include "shellext/host/registration.h"

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return ServeClassObject(nullptr, 0, rclsid, riid, ppv);
}

const RegistryEntry* GetRegistryEntries() {
  static const RegistryEntry rows[] = {{nullptr, L"", L"", REG_SZ, L"", L""}};
  return rows;
}

bool UninstallServer() {
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return true;
}

const wchar_t* GetLogFileName() { return L"ShellExtCM.log"; }
