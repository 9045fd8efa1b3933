// The context-menu library's class table, and the name of its log file.
#include "core/stdafx.h"

#include <objbase.h>

#include "shellext/contextmenu/placeholder/shellfileicon.h"
#include "shellext/host/classfactory.h"
#include "shellext/host/clsid.h"
#include "shellext/host/logger.h"

namespace {

const ClassRow kClassRows[] = {
    {ClsidOf(ClsidIndex::FileIcon), MakeClassFactory<ShellFileIcon>},
    {ClsidOf(ClsidIndex::ServiceFileIcon), MakeClassFactory<ShellFileIcon>},
};

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return ServeClassObject(kClassRows, rclsid, riid, ppv);
}

const wchar_t* GetLogFileName() { return L"ShellExtCM.log"; }
