// The library's class table, and temporary stand-ins for its registration content: an empty registration
// table and the hooks the shared host needs to link.
#include "core/stdafx.h"

#include <objbase.h>
#include <shlobj.h>

#include "shellext/contextmenu/placeholder/shellfileicon.h"
#include "shellext/host/classfactory.h"
#include "shellext/host/clsid.h"
#include "shellext/host/logger.h"
#include "shellext/host/registration.h"

namespace {

const ClassRow kClassRows[] = {
    {ClsidOf(ClsidIndex::FileIcon), MakeClassFactory<ShellFileIcon>},
    {ClsidOf(ClsidIndex::ServiceFileIcon), MakeClassFactory<ShellFileIcon>},
};

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return ServeClassObject(kClassRows, rclsid, riid, ppv);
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
