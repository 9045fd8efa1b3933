// The context-menu library's class table, and the name of its log file.
#include "core/stdafx.h"

#include <objbase.h>

#include "shellext/contextmenu/menu/shellcontextmenu.h"
#include "shellext/contextmenu/placeholder/shellfileicon.h"
#include "shellext/host/classfactory.h"
#include "shellext/host/clsid.h"
#include "shellext/host/logger.h"

namespace {

// Compared in this order: the menu, then the placeholder icon; the per-user and the machine-wide CLSID of
// each make the same class.
const ClassRow kClassRows[] = {
    {ClsidOf(ClsidIndex::ContextMenu), MakeContextMenuFactory},
    {ClsidOf(ClsidIndex::ServiceContextMenu), MakeContextMenuFactory},
    {ClsidOf(ClsidIndex::FileIcon), MakeClassFactory<ShellFileIcon>},
    {ClsidOf(ClsidIndex::ServiceFileIcon), MakeClassFactory<ShellFileIcon>},
};

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return ServeClassObject(kClassRows, rclsid, riid, ppv);
}

const wchar_t* GetLogFileName() { return L"ShellExtCM.log"; }
